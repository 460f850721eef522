#include "fileops/source_file.hpp"

#include <fcntl.h>

#include <cerrno>

#include "fileops/sys_error.hpp"

namespace sorvane::detail {
namespace {

void require_regular(const struct stat& status, const std::filesystem::path& path) {
  if (S_ISDIR(status.st_mode)) throw_errno(EISDIR, "cannot copy", path);
  if (!S_ISREG(status.st_mode)) throw_errno(ENOTSUP, "not a regular file", path);
}

int open_for_reading(const std::filesystem::path& path, int flags) {
  const int fd = retry_on_eintr([&] { return ::open(path.c_str(), flags | O_NOATIME); });
  if (fd >= 0 || errno != EPERM) return fd;
  // O_NOATIME is allowed only to the file's owner.
  return retry_on_eintr([&] { return ::open(path.c_str(), flags); });
}

}  // namespace

struct stat status_of(int fd, const std::filesystem::path& path) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw_errno(errno, "cannot read the status of", path);
  return status;
}

bool same_content_state(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

SourceFile open_source_file(const std::filesystem::path& path, LinkHandling links) {
  struct stat before {};
  const int found = links == LinkHandling::follow ? ::stat(path.c_str(), &before)
                                                  : ::lstat(path.c_str(), &before);
  if (found != 0) throw_errno(errno, "cannot read the status of", path);
  if (S_ISLNK(before.st_mode)) throw_errno(ELOOP, "cannot copy a link as a file", path);
  require_regular(before, path);

  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (links == LinkHandling::refuse) flags |= O_NOFOLLOW;
  const int fd = open_for_reading(path, flags);
  if (fd < 0) throw_errno(errno, "cannot open", path);
  SourceFile source{UniqueFd(fd), {}};
  // The name may have been swapped for something else since the check above.
  source.status = status_of(fd, path);
  require_regular(source.status, path);
  return source;
}

}  // namespace sorvane::detail
