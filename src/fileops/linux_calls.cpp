#include "fileops/linux_calls.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

namespace sorvane::detail::linux_calls {
namespace {

// "/proc/self/fd/N" for an open descriptor, without a heap allocation.
struct ProcFdPath {
  explicit ProcFdPath(int fd) {
    static constexpr char kPrefix[] = "/proc/self/fd/";
    char* end = std::copy(kPrefix, kPrefix + sizeof(kPrefix) - 1, text);
    end = std::to_chars(end, text + sizeof(text) - 1, fd).ptr;
    *end = '\0';
  }
  char text[32];
};

}  // namespace

int open_unnamed_file(const char* folder, mode_t mode) {
  return ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

bool can_name_unnamed_files() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

int name_unnamed_file(int fd, const char* target) {
  const ProcFdPath fd_path(fd);
  return ::linkat(AT_FDCWD, fd_path.text, AT_FDCWD, target, AT_SYMLINK_FOLLOW);
}

int rename_no_replace(int from_dir_fd, const char* from_name, int to_dir_fd, const char* to_name) {
  return ::renameat2(from_dir_fd, from_name, to_dir_fd, to_name, RENAME_NOREPLACE);
}

int clone_file(int to_fd, int from_fd) { return ::ioctl(to_fd, FICLONE, from_fd); }

ssize_t copy_range(int from_fd, int to_fd, std::size_t length) {
  return ::copy_file_range(from_fd, nullptr, to_fd, nullptr, length, 0);
}

}  // namespace sorvane::detail::linux_calls
