#include "fileops/fuse_drive.hpp"

#include <sys/statfs.h>

namespace sorvane::detail {
namespace {

constexpr long FUSE_MAGIC = 0x65735546;

}  // namespace

bool inode_numbers_kept(const std::filesystem::path& path) {
  struct statfs found {};
  if (::statfs(path.c_str(), &found) != 0 &&
      ::statfs(path.has_parent_path() ? path.parent_path().c_str() : ".", &found) != 0) {
    return true;
  }
  return found.f_type != FUSE_MAGIC;
}

bool held_by_driver(int fd) { return !inode_numbers_kept(fd); }

bool inode_numbers_kept(int dir_fd) {
  struct statfs found {};
  return ::fstatfs(dir_fd, &found) != 0 || found.f_type != FUSE_MAGIC;
}

}  // namespace sorvane::detail
