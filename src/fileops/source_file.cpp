#include "fileops/source_file.hpp"

#include <fcntl.h>

#include <cerrno>

#include "fileops/filing_error.hpp"
#include "fileops/linux_calls.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane::detail {
namespace {

// A folder gets an error code of its own, EISDIR; devices, pipes and sockets share ENOTSUP.
void require_regular(const struct stat& status, const std::filesystem::path& path) {
  if (S_ISDIR(status.st_mode)) throw_errno(EISDIR, "cannot copy", path);
  if (!S_ISREG(status.st_mode)) throw_errno(ENOTSUP, "not a regular file", path);
}

// A failure comes back as -1 with errno still set, which open_for_lease() turns into the
// exception.
int open_for_reading(const std::filesystem::path& path, int flags) {
  const int fd = retry_on_eintr([&] { return ::open(path.c_str(), flags | O_NOATIME); });
  if (fd >= 0 || errno != EPERM) return fd;
  // O_NOATIME is allowed only to the file's owner.
  return retry_on_eintr([&] { return ::open(path.c_str(), flags); });
}

}  // namespace

void throw_source_changed(const char* what, const std::filesystem::path& path,
                          const std::filesystem::path& other) {
  const std::error_code code = FilingError::source_changed;
  if (other.empty()) throw std::filesystem::filesystem_error(what, path, code);
  throw std::filesystem::filesystem_error(what, path, other, code);
}

void require_no_writer(int fd, const std::filesystem::path& path, Lease lease) {
  const int taken = lease == Lease::given_back ? linux_calls::try_read_lease(fd)
                                               : linux_calls::take_read_lease(fd);
  // Only EAGAIN means a conflicting open. Another error, such as EACCES for a file of another
  // user, leaves the question open and passes.
  if (taken != 0 && errno == EAGAIN) {
    throw_source_changed("is still being written", path);
  }
}

struct stat status_of(int fd, const std::filesystem::path& path) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw_errno(errno, "cannot read the status of", path);
  return status;
}

bool same_content_state(const struct stat& a, const struct stat& b) {
  return same_state(file_state_of(a), file_state_of(b));
}

// The lease signal is set here, on the thread that opens, rather than with each
// lease: the lease after a move is taken on the thread that names the files,
// which a batch of small files keeps busier.
UniqueFd open_for_lease(const std::filesystem::path& path, int flags) {
  UniqueFd fd(open_for_reading(path, flags));
  if (!fd) throw_errno(errno, "cannot open", path);
  if (linux_calls::set_lease_signal(fd.get()) != 0) throw_errno(errno, "cannot open", path);
  return fd;
}

SourceFile open_source_file(const std::filesystem::path& path, LinkHandling links) {
  struct stat before {};
  // lstat() shows a link itself, so the S_ISLNK test below can fire only with
  // LinkHandling::refuse; stat() has already resolved it.
  const int found = links == LinkHandling::follow ? ::stat(path.c_str(), &before)
                                                  : ::lstat(path.c_str(), &before);
  if (found != 0) throw_errno(errno, "cannot read the status of", path);
  if (S_ISLNK(before.st_mode)) throw_errno(ELOOP, "cannot copy a link as a file", path);
  require_regular(before, path);

  // O_NONBLOCK keeps the open from waiting should a pipe have taken the name since the check, and
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (links == LinkHandling::refuse) flags |= O_NOFOLLOW;
  SourceFile source{open_for_lease(path, flags), {}};
  // The name may have been swapped for something else since the check above.
  source.status = status_of(source.fd.get(), path);
  require_regular(source.status, path);
  return source;
}

}  // namespace sorvane::detail
