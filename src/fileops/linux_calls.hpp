#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// The Linux-only system calls the file operations rely on, one small function
// each. Each returns what the call returns and leaves errno as the call set it,
// so callers keep their own handling of each errno value.
namespace sorvane::detail::linux_calls {

// open(2) with O_TMPFILE: a file without a name in folder, open for reading (a checked copy is read
// back) and writing.
int open_unnamed_file(const char* folder, mode_t mode);

// Whether an unnamed file can be given a name: through /proc/self/fd, which
// needs no privilege (linkat with AT_EMPTY_PATH would need CAP_DAC_READ_SEARCH).
bool can_name_unnamed_files();

// Gives the unnamed file open on fd the path target; fails with EEXIST when
// target exists.
int name_unnamed_file(int fd, const char* target);

// renameat2(2) with RENAME_NOREPLACE: fails with EEXIST instead of replacing.
int rename_no_replace(int from_dir_fd, const char* from_name, int to_dir_fd, const char* to_name);

// ioctl(2) FICLONE: to_fd shares from_fd's blocks, where the file system can.
int clone_file(int to_fd, int from_fd);

// fcntl(2) F_SETSIG: a lease on fd broken while held signals its holder with
// SIGURG, ignored unless handled, instead of SIGIO, which would end the process.
// Set once, when fd is opened, before any lease is taken on it.
int set_lease_signal(int fd);

// fcntl(2) F_SETLEASE with a read lease: fails with EAGAIN while any process
// has the file on fd open for writing. fd's lease signal must be set
// (set_lease_signal). try_read_lease gives the lease back at once;
// take_read_lease leaves it to the close of fd, which the caller does next (a
// writer opening the file meanwhile waits for that close).
int try_read_lease(int fd);
int take_read_lease(int fd);

// The mount a path lies on (following links), from statx(2): the device and the
// mount's id. The id is one never given to another mount (STATX_MNT_ID_UNIQUE)
// where the kernel has it, else the mount table's, which a later mount may be
// given again. Returns what statx returns.
struct MountOfPath {
  dev_t device = 0;
  std::uint64_t mount_id = 0;
};
int mount_of_path(const char* path, MountOfPath& found);
// The same for the file open on fd.
int mount_of_file(int fd, MountOfPath& found);

// copy_file_range(2) of up to length bytes, from and to both files' offsets.
ssize_t copy_range(int from_fd, int to_fd, std::size_t length);

}  // namespace sorvane::detail::linux_calls
