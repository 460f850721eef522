#include "fileops/no_clobber_rename.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fileops/filing_error.hpp"
#include "fileops/fuse_drive.hpp"
#include "fileops/linux_calls.hpp"
#include "fileops/staging_journal.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane::detail {
namespace {

// The answers of a file system that has no such call (FUSE file systems answer
// ENOSYS for a call they do not implement).
bool is_unsupported(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// exFAT and FAT answer EPERM to a hard link; shares may answer EOPNOTSUPP or
// ENOSYS, and a file system that keeps one name per file EMLINK.
bool is_link_unsupported(int err) {
  return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK;
}

// Of the folder dir_fd, or of path's folder for AT_FDCWD.
bool numbers_kept_in(int dir_fd, const std::filesystem::path& path) {
  return dir_fd == AT_FDCWD ? inode_numbers_kept(path) : inode_numbers_kept(dir_fd);
}

// Takes the reservation back unless the name meanwhile holds something else.
void remove_reservation(int dir_fd, const std::filesystem::path& name, const struct stat& made) {
  struct stat now {};
  if (::fstatat(dir_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_size != 0) return;
  const bool same = now.st_dev == made.st_dev && now.st_ino == made.st_ino;
  if (!same && (numbers_kept_in(dir_fd, name) || now.st_mtim.tv_sec != made.st_mtim.tv_sec)) return;
  ::unlinkat(dir_fd, name.c_str(), 0);
}

RenameOutcome reserve_then_rename(int from_dir_fd, const std::filesystem::path& from_name,
                                  int to_dir_fd, const std::filesystem::path& to_name,
                                  const std::filesystem::path& from,
                                  const std::filesystem::path& to) {
  journal_reserving(to);
  const int fd = retry_on_eintr([&] {
    return ::openat(to_dir_fd, to_name.c_str(),
                    O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
  });
  if (fd < 0) {
    if (errno == EEXIST) return RenameOutcome::name_taken;
    if (is_refused_name(errno, to_dir_fd, to)) throw_name_refused(to);
    throw_errno(errno, "cannot reserve the name", to);
  }
  struct stat reserved {};
  const bool known = ::fstat(fd, &reserved) == 0;
  const int stat_error = errno;
  ::close(fd);
  try {
    if (!known) throw_errno(stat_error, "cannot read the status of", to);
    journal_reservation(to, reserved);
  } catch (...) {
    if (known) remove_reservation(to_dir_fd, to_name, reserved);
    throw;
  }
  if (::renameat(from_dir_fd, from_name.c_str(), to_dir_fd, to_name.c_str()) != 0) {
    const int err = errno;
    remove_reservation(to_dir_fd, to_name, reserved);
    if (err == EXDEV) return RenameOutcome::cross_device;
    throw_errno(err, "cannot rename", from, to);
  }
  return RenameOutcome::renamed;
}

RenameOutcome link_then_unlink(int from_dir_fd, const std::filesystem::path& from_name,
                               int to_dir_fd, const std::filesystem::path& to_name,
                               const std::filesystem::path& from, const std::filesystem::path& to) {
  // Where inode numbers are not kept, a file under two names looks like two
  // files: a job killed between the link and the removal of the old name would
  // leave an original that the next job can tell from its backup by nothing,
  // and files twice. A rename onto a reservation never shows two names.
  if (!numbers_kept_in(to_dir_fd, to))
    return reserve_then_rename(from_dir_fd, from_name, to_dir_fd, to_name, from, to);
  if (::linkat(from_dir_fd, from_name.c_str(), to_dir_fd, to_name.c_str(), 0) != 0) {
    if (errno == EEXIST) return RenameOutcome::name_taken;
    if (errno == EXDEV) return RenameOutcome::cross_device;
    if (is_link_unsupported(errno)) {
      return reserve_then_rename(from_dir_fd, from_name, to_dir_fd, to_name, from, to);
    }
    // ENOENT here may be a source gone meanwhile: only the reservation tells.
    if (errno == EINVAL || errno == EILSEQ) throw_name_refused(to);
    throw_errno(errno, "cannot link", from, to);
  }
  if (::unlinkat(from_dir_fd, from_name.c_str(), 0) != 0) {
    throw_errno(errno, "linked but cannot remove the old name", from, to);
  }
  return RenameOutcome::renamed;
}

}  // namespace

// exFAT through FUSE answers ENOENT for a name it cannot hold, in a folder that
// is there all the same.
bool is_refused_name(int err, int dir_fd, const std::filesystem::path& path) {
  if (err == EINVAL || err == EILSEQ) return true;
  if (err != ENOENT) return false;
  struct stat folder {};
  const int found =
      dir_fd == AT_FDCWD
          ? ::stat(path.parent_path().empty() ? "." : path.parent_path().c_str(), &folder)
          : ::fstat(dir_fd, &folder);
  return found == 0 && S_ISDIR(folder.st_mode) && folder.st_nlink > 0;
}

void throw_name_refused(const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error("the target file system refuses the name", path,
                                          FilingError::name_refused);
}

RenameOutcome rename_no_clobber(int from_dir_fd, const std::filesystem::path& from_name,
                                int to_dir_fd, const std::filesystem::path& to_name,
                                bool use_noreplace, const std::filesystem::path& from,
                                const std::filesystem::path& to) {
  if (use_noreplace) {
    if (linux_calls::rename_no_replace(from_dir_fd, from_name.c_str(), to_dir_fd,
                                       to_name.c_str()) == 0) {
      return RenameOutcome::renamed;
    }
    if (errno == EEXIST) return RenameOutcome::name_taken;
    if (errno == EXDEV) return RenameOutcome::cross_device;
    if (!is_unsupported(errno)) throw_errno(errno, "cannot rename", from, to);
  }
  return link_then_unlink(from_dir_fd, from_name, to_dir_fd, to_name, from, to);
}

}  // namespace sorvane::detail
