/*
 * Reduces a stat result to the fields that tell which file it is and whether its content changed,
 * and compares two such records by identity alone or with size and times.
 */
#include "fileops/file_state.hpp"

namespace sorvane {
namespace {

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool has_other_names(const FileState& state) { return state.links > 1; }

}  // namespace

FileState file_state_of(const struct stat& status) {
  return {status.st_dev,  status.st_ino,  status.st_size,
          status.st_mtim, status.st_ctim, status.st_nlink};
}

bool same_file(const FileState& a, const FileState& b) {
  return a.device == b.device && a.inode == b.inode;
}

bool same_state(const FileState& a, const FileState& b) {
  // A link count of 0 (not known) passes as a single name here, so the change time is still
  // compared.
  const bool change_time_counts = !has_other_names(a) && !has_other_names(b);
  return same_file(a, b) && a.size == b.size && same_time(a.modified, b.modified) &&
         (!change_time_counts || same_time(a.changed, b.changed));
}

}  // namespace sorvane
