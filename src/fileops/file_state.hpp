#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

namespace sorvane {

// Which file a name held and the state of its content when it was looked at:
// device and inode, size, and modification and change times. A write, a
// truncation, a change of metadata or another file renamed onto the name all
// give a different state.
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
};

FileState file_state_of(const struct stat& status);

// The same file (device and inode), whatever its content.
bool same_file(const FileState& a, const FileState& b);

// The same file with the same content state.
bool same_state(const FileState& a, const FileState& b);

}  // namespace sorvane
