#include "folders/job_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>

#include "folders/job_outcome.hpp"

namespace sorvane::detail {
namespace {

[[noreturn]] void throw_lock_error(const char* what, const std::filesystem::path& file) {
  throw std::filesystem::filesystem_error(what, file,
                                          std::error_code(errno, std::generic_category()));
}

// The pid on the file's first line, 0 when there is none yet.
long holder_pid_in(int fd) {
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof(text) - 1, 0);
  if (got <= 0) return 0;
  long pid = 0;
  std::from_chars(text, text + got, pid);
  return pid;
}

}  // namespace

JobLock::JobLock(const std::filesystem::path& system_dir) {
  const std::filesystem::path file = file_in(system_dir);
  std::filesystem::create_directories(system_dir);
  fd_.reset(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd_) throw_lock_error("cannot open the job lock", file);
  while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) throw JobRefused(AnotherJobRunning{file, holder_pid_in(fd_.get())});
    if (errno != EINTR) throw_lock_error("cannot take the job lock", file);
  }
  // Written over the old pid, then cut to length: a reader never sees an empty
  // file in between, only the old or the new pid on the first line.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::pwrite(fd_.get(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()) ||
      ::ftruncate(fd_.get(), static_cast<off_t>(pid.size())) != 0) {
    throw_lock_error("cannot write the pid into the job lock", file);
  }
}

}  // namespace sorvane::detail
