/*
 * Opens a folder as a descriptor and flushes it, turning failures into exceptions that name the
 * folder.
 */
#include "fileops/folder_handle.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fileops/sys_error.hpp"

namespace sorvane::detail {

UniqueFd open_folder(const std::filesystem::path& dir) {
  // The parent_path() of a bare file name is empty, and open would answer ENOENT to that; "."
  // stands for the same folder.
  const std::filesystem::path& path = dir.empty() ? std::filesystem::path(".") : dir;
  const int fd =
      retry_on_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) throw_errno(errno, "cannot open folder", path);
  return UniqueFd(fd);
}

void sync_folder(int dir_fd, const std::filesystem::path& dir) {
  if (retry_on_eintr([&] { return ::fsync(dir_fd); }) != 0 && errno != EINVAL) {
    throw_errno(errno, "cannot flush folder", dir);
  }
}

}  // namespace sorvane::detail
