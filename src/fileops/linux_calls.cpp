#include "fileops/linux_calls.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// The descriptor itself is linked (AT_EMPTY_PATH) where the kernel allows it,
// which saves a walk through /proc for every file. Kernels before 6.10 allow it
// only to CAP_DAC_READ_SEARCH and answer ENOENT; the /proc path then serves,
// and keeps serving once it has worked where the other was refused.
int name_unnamed_file(int fd, const char* target) {
  static std::atomic<bool> empty_path_refused{false};
  if (!empty_path_refused.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", AT_FDCWD, target, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT) return -1;
  }
  const ProcFdPath fd_path(fd);
  const int linked = ::linkat(AT_FDCWD, fd_path.text, AT_FDCWD, target, AT_SYMLINK_FOLLOW);
  if (linked == 0) empty_path_refused.store(true, std::memory_order_relaxed);
  return linked;
}

int rename_no_replace(int from_dir_fd, const char* from_name, int to_dir_fd, const char* to_name) {
  return ::renameat2(from_dir_fd, from_name, to_dir_fd, to_name, RENAME_NOREPLACE);
}

int clone_file(int to_fd, int from_fd) { return ::ioctl(to_fd, FICLONE, from_fd); }

int set_lease_signal(int fd) { return ::fcntl(fd, F_SETSIG, SIGURG); }

int take_read_lease(int fd) { return ::fcntl(fd, F_SETLEASE, F_RDLCK); }

int try_read_lease(int fd) {
  if (take_read_lease(fd) != 0) return -1;
  ::fcntl(fd, F_SETLEASE, F_UNLCK);
  return 0;
}

namespace {

int mount_of(int dir_fd, const char* path, int flags, MountOfPath& found) {
  // Not in the C library's headers before Linux 6.8's came out.
  constexpr unsigned int unique_mount_id = 0x00004000U;
  struct statx status {};
  if (::statx(dir_fd, path, flags, STATX_MNT_ID | unique_mount_id, &status) != 0) return -1;
  found.device = makedev(status.stx_dev_major, status.stx_dev_minor);
  found.mount_id =
      (status.stx_mask & (STATX_MNT_ID | unique_mount_id)) != 0 ? status.stx_mnt_id : 0;
  return 0;
}

}  // namespace

int mount_of_path(const char* path, MountOfPath& found) {
  return mount_of(AT_FDCWD, path, 0, found);
}

// Nothing asked of a FUSE driver: the mount is the kernel's to tell.
int mount_of_file(int fd, MountOfPath& found) {
  return mount_of(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, found);
}

ssize_t copy_range(int from_fd, int to_fd, std::size_t length) {
  return ::copy_file_range(from_fd, nullptr, to_fd, nullptr, length, 0);
}

}  // namespace sorvane::detail::linux_calls
