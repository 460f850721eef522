#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

// Reading a copy for its facts leaves its access time as the copy made it (the
// original's): the report is not a use of the file.
namespace sorvane::media {

// Opens file for reading with O_NOATIME; where the owner does not allow it
// (EPERM), opens it plainly, and says so in plain when given. Returns the
// descriptor, or -1 with errno set.
inline int open_untouched(const std::filesystem::path& file, bool* plain = nullptr) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
  if (plain != nullptr) *plain = false;
  if (fd >= 0 || errno != EPERM) return fd;
  if (plain != nullptr) *plain = true;
  return ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
}

// Puts a file's access time back on destruction when reading it moved it: for a
// file opened without O_NOATIME, one a library opened itself, and file systems
// that ignore the flag. Where that is refused too, the time stays as it is.
class AccessTimeKept {
 public:
  explicit AccessTimeKept(std::filesystem::path file) : file_(std::move(file)) {
    struct stat status {};
    known_ = ::stat(file_.c_str(), &status) == 0;
    if (known_) atime_ = status.st_atim;
  }
  ~AccessTimeKept() {
    struct stat status {};
    if (!known_ || ::stat(file_.c_str(), &status) != 0) return;
    if (status.st_atim.tv_sec == atime_.tv_sec && status.st_atim.tv_nsec == atime_.tv_nsec) return;
    const timespec times[2] = {atime_, {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, file_.c_str(), times, 0);
  }
  AccessTimeKept(const AccessTimeKept&) = delete;
  AccessTimeKept& operator=(const AccessTimeKept&) = delete;

 private:
  std::filesystem::path file_;
  bool known_ = false;
  timespec atime_{};
};

}  // namespace sorvane::media
