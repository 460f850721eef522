/*
 * Creates a file in its target folder, gives it a source's metadata and puts it under its final
 * name in one step. The constructor tries an unnamed file first where the mode asks for that, and
 * otherwise makes a hidden temporary name. From then on an empty temp_name_ marks the unnamed
 * kind, and publishing and cleaning up both go by it. The caller writes through fd(), then calls
 * take_metadata_of(), then settle_mode() with a fresh status, then publishes. Until published_ is
 * set, the destructor removes a temporary name; an unnamed file vanishes with its descriptor.
 */
#include "fileops/staged_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

#include "fileops/folder_handle.hpp"
#include "fileops/linux_calls.hpp"
#include "fileops/no_clobber_rename.hpp"
#include "fileops/staging_journal.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane::detail {
namespace {

constexpr mode_t kStagingMode = 0600;
constexpr int kNameAttempts = 100;

bool is_metadata_unsupported(int err) { return err == EPERM || err == EOPNOTSUPP || err == ENOSYS; }

// Answers that mean no O_TMPFILE here. EISDIR comes from kernels that do not know the flag and see
// only a folder opened for writing.
bool lacks_tmpfile(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

std::string random_temp_name() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // The bounds of the distribution are inclusive: the array holds 62 letters and digits plus the
  // closing zero, 63 in all, so the last index is 61.
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kLetters) - 2);
  std::string name = ".sorvane-tmp-";
  for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
  return name;
}

}  // namespace

StagedFile::StagedFile(std::filesystem::path dir, StagingMode mode, bool rename_noreplace,
                       std::optional<mode_t> final_mode)
    : dir_(std::move(dir)), rename_noreplace_(rename_noreplace) {
  if (mode == StagingMode::unnamed_first && linux_calls::can_name_unnamed_files()) {
    create_unnamed(final_mode.value_or(kStagingMode));
    if (fd_ && final_mode) created_with_ = final_mode;
  }
  // Also reached when create_unnamed() returned without a descriptor because the file system has
  // no unnamed files.
  if (!fd_) create_named();
}

StagedFile::~StagedFile() {
  if (!published_ && !temp_name_.empty()) ::unlinkat(dir_fd_.get(), temp_name_.c_str(), 0);
}

void StagedFile::create_unnamed(mode_t mode) {
  const char* const folder = dir_.empty() ? "." : dir_.c_str();
  const int fd = retry_on_eintr([&] { return linux_calls::open_unnamed_file(folder, mode); });
  if (fd >= 0) {
    fd_.reset(fd);
  } else if (!lacks_tmpfile(errno)) {
    throw_errno(errno, "cannot create a file in", dir_);
  }
}

void StagedFile::create_named() {
  dir_fd_ = open_folder(dir_);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = random_temp_name();
    // Noted before the file exists, so that a kill right after the create still leaves an entry to
    // clean up by.
    journal_temporary(dir_ / name);
    const int fd = ::openat(dir_fd_.get(), name.c_str(),
                            O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, kStagingMode);
    if (fd >= 0) {
      fd_.reset(fd);
      temp_name_ = std::move(name);
      return;
    }
    // A taken name leads to another random one, up to kNameAttempts times; other errors would only
    // repeat, so they end the search.
    if (errno != EEXIST) throw_errno(errno, "cannot create a file in", dir_ / name);
  }
  throw_errno(EEXIST, "no free temporary name in", dir_);
}

std::vector<AttributeNotKept> StagedFile::take_metadata_of(const struct stat& source,
                                                           bool keep_owner) {
  std::vector<AttributeNotKept> not_kept;
  // Set-id bits only travel with the owner: a copy owned by whoever runs the
  // job must not become a set-id program of that user.
  mode_t mode = source.st_mode & 0777;
  // The owner goes first because a chown can clear set-id bits. A source of mode 04755 gives 04755
  // when the owner was taken over, and 0755 when it was not asked for or was refused.
  if (keep_owner && ::fchown(fd(), source.st_uid, source.st_gid) == 0)
    mode = source.st_mode & 07777;
  // exFAT and FAT keep no permission bits (the mount decides them), and some
  // shares refuse times: the target keeps what it can, and the file is filed.
  if (created_with_ == mode) {
    // The file was asked for with this very mode, so no chmod is made now; settle_mode() later
    // checks what the umask left of it.
    mode_to_settle_ = mode;
  } else if (!set_mode(mode)) {
    not_kept.push_back({"mode", errno});
  }
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  if (::futimens(fd(), times) != 0) {
    if (!is_metadata_unsupported(errno)) throw_errno(errno, "cannot set times of a copy in", dir_);
    not_kept.push_back({"times", errno});
  }
  return not_kept;
}

bool StagedFile::set_mode(mode_t mode) {
  if (::fchmod(fd(), mode) == 0) return true;
  if (!is_metadata_unsupported(errno))
    throw_errno(errno, "cannot set permissions of a copy in", dir_);
  return false;
}

void StagedFile::settle_mode(struct stat& status, std::vector<AttributeNotKept>& not_kept) {
  // Nothing to do when take_metadata_of() set the mode itself or the created mode came out whole.
  // Asked for 0664 under a umask of 022, the file has 0644 and needs the chmod.
  if (!mode_to_settle_ || (status.st_mode & 07777) == *mode_to_settle_) return;
  if (!set_mode(*mode_to_settle_)) {
    not_kept.push_back({"mode", errno});
    return;
  }
  // The caller keeps this status as that of the finished copy, so it must show the new mode.
  if (::fstat(fd(), &status) != 0) throw_errno(errno, "cannot read the status of a copy in", dir_);
}

void StagedFile::sync() {
  if (retry_on_eintr([&] { return ::fsync(fd()); }) != 0) {
    throw_errno(errno, "cannot flush a copy in", dir_);
  }
}

bool StagedFile::publish_no_clobber(const std::filesystem::path& name) {
  if (temp_name_.empty()) {
    const std::filesystem::path target = dir_ / name;
    if (linux_calls::name_unnamed_file(fd(), target.c_str()) != 0) {
      // The file stays staged after a taken name, and the caller can try the next candidate with
      // the same object.
      if (errno == EEXIST) return false;
      if (errno == EINVAL || errno == EILSEQ) throw_name_refused(target);
      throw_errno(errno, "cannot name the copy", target);
    }
    published_ = true;
    return true;
  }
  const auto outcome = rename_no_clobber(dir_fd_.get(), temp_name_, dir_fd_.get(), name,
                                         rename_noreplace_, dir_ / temp_name_, dir_ / name);
  if (outcome == RenameOutcome::cross_device)
    throw_errno(EXDEV, "cannot name the copy", dir_ / name);
  // Left false for a taken name, so that the destructor still removes the temporary file if no
  // later attempt succeeds.
  published_ = outcome == RenameOutcome::renamed;
  return published_;
}

void StagedFile::publish_replacing(const std::filesystem::path& name) {
  // Linking an unnamed file cannot overwrite an existing name; only a rename can, and that needs a
  // name to start from.
  if (temp_name_.empty()) throw_errno(EINVAL, "an unnamed file cannot replace", dir_ / name);
  if (::renameat(dir_fd_.get(), temp_name_.c_str(), dir_fd_.get(), name.c_str()) != 0) {
    throw_errno(errno, "cannot replace", dir_ / name);
  }
  published_ = true;
}

}  // namespace sorvane::detail
