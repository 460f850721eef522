/*
 * Takes a FileState from a stat result and compares two of them, by identity alone or with content
 * too. The path-based forms first ask inode_numbers_kept; on a no, both use the same size and time
 * test, so device and inode go unread.
 */
#include "fileops/file_state.hpp"

#include "fileops/fuse_drive.hpp"

namespace sorvane {
namespace {

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool has_other_names(const FileState& state) { return state.links > 1; }

// A share keeps whole seconds; an exFAT or FAT drive mounted again shows the
// two-second steps it stores, where its driver had shown the time it was given.
bool same_kept_content(const FileState& now, const FileState& expected) {
  // Nanoseconds are dropped first: 100.0 and 102.9 are 2 apart and match, 100.9 and 103.0 are 3
  // apart and do not.
  const time_t apart = now.modified.tv_sec - expected.modified.tv_sec;
  return now.size == expected.size && apart >= -2 && apart <= 2;
}

}  // namespace

FileState file_state_of(const struct stat& status) {
  // Filled by position, so this order must follow the fields of FileState.
  return {status.st_dev,  status.st_ino,  status.st_size,
          status.st_mtim, status.st_ctim, status.st_nlink};
}

bool same_file(const FileState& a, const FileState& b) {
  return a.device == b.device && a.inode == b.inode;
}

bool same_state(const FileState& a, const FileState& b) {
  // One state with 2 links is enough to skip the change time; an unknown count of 0 still has it
  // compared.
  const bool change_time_counts = !has_other_names(a) && !has_other_names(b);
  return same_file(a, b) && a.size == b.size && same_time(a.modified, b.modified) &&
         (!change_time_counts || same_time(a.changed, b.changed));
}

bool same_file_at(const std::filesystem::path& path, const FileState& now,
                  const FileState& expected) {
  return detail::inode_numbers_kept(path) ? same_file(now, expected)
                                          : same_kept_content(now, expected);
}

bool same_state_at(const std::filesystem::path& path, const FileState& now,
                   const FileState& expected) {
  return detail::inode_numbers_kept(path) ? same_state(now, expected)
                                          : same_kept_content(now, expected);
}

}  // namespace sorvane
