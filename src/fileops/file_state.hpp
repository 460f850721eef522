#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <filesystem>

namespace sorvane {

// Which file a name held and the state of its content when it was looked at:
// device and inode, size, and modification and change times, and how many
// names the file has. A write, a truncation, a change of metadata or another
// file renamed onto the name all give a different state.
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  nlink_t links = 0;  // 0: not known (a state read back from an older record)
};

FileState file_state_of(const struct stat& status);

// The same file (device and inode), whatever its content.
bool same_file(const FileState& a, const FileState& b);

// The same file with the same content state. The change time counts only for a
// file with one name: moving, linking or removing any name of a file changes
// it, so for a file with other names it would tell the filing of one name as a
// change of the others.
bool same_state(const FileState& a, const FileState& b);

// Whether now, the state of what path names, is the expected file, as far as
// the file system of path tells. Where it keeps inode numbers, same_file; where
// it does not (see detail::inode_numbers_kept: a share, any FUSE drive mounted
// again, whose numbers may even fall on other files), what it keeps stable
// instead: the size and the modification time in whole seconds, within the two
// seconds a FAT-family drive stores.
bool same_file_at(const std::filesystem::path& path, const FileState& now,
                  const FileState& expected);

// The same for same_state; where inode numbers are not kept, as same_file_at
// (the change time, which a link or a rename on the server changes, and a new
// mount may show otherwise, does not count).
bool same_state_at(const std::filesystem::path& path, const FileState& now,
                   const FileState& expected);

}  // namespace sorvane
