#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "fileops/file_ops_options.hpp"
#include "fileops/filing_error.hpp"
#include "fileops/folder_handle.hpp"
#include "fileops/free_name.hpp"
#include "fileops/fuse_drive.hpp"
#include "fileops/no_clobber_rename.hpp"
#include "fileops/source_file.hpp"
#include "fileops/staged_copy.hpp"
#include "fileops/staged_file.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane::detail {
namespace {

struct stat link_status_of(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) throw_errno(errno, "cannot read the status of", path);
  return status;
}

// The file the name leads to (following a link) must be the expected one, in
// the same state. entry is the name's own status; a name that is no link leads
// to itself.
void require_expected_source(const std::filesystem::path& source, const struct stat& entry,
                             const FileState& expected) {
  struct stat now = entry;
  if (S_ISLNK(entry.st_mode) && ::stat(source.c_str(), &now) != 0) {
    throw_errno(errno, "cannot read the status of", source);
  }
  if (!same_state_at(source, file_state_of(now), expected)) {
    throw_source_changed("is no longer the file that was copied", source);
  }
}

// Takes back an entry this move made in folder, unless the name meanwhile
// leads to something else. Best effort: the failure being reported matters more.
void remove_own_entry(int folder, const std::filesystem::path& name, const struct stat& made) {
  struct stat now {};
  if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (now.st_dev != made.st_dev || now.st_ino != made.st_ino) {
    if (inode_numbers_kept(folder) || now.st_size != made.st_size ||
        now.st_mtim.tv_sec != made.st_mtim.tv_sec) {
      return;
    }
  }
  if (::unlinkat(folder, name.c_str(), 0) == 0) ::fsync(folder);
}

// A FUSE drive's driver keeps a removal in its memory until a flush: a card
// pulled right after would give the original back, and the next job would
// file it twice. A flush that fails is no reason to fail a file already filed.
void flush_removal(const std::filesystem::path& source) {
  const UniqueFd folder(::open(source.parent_path().empty() ? "." : source.parent_path().c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder && held_by_driver(folder.get())) ::fsync(folder.get());
}

// The source is deleted only while its name still holds what was copied: a
// file written to or swapped during the copy keeps its name, and the copy made
// of it is removed again, as is the copy of a source that cannot be deleted.
void remove_moved_source(const std::filesystem::path& source, const SourceFile& opened,
                         const std::filesystem::path& copy, int folder, const struct stat& made) {
  try {
    const struct stat& copied = opened.status;
    if (!same_content_state(copied, status_of(opened.fd.get(), source)) ||
        !same_content_state(copied, link_status_of(source))) {
      throw_errno(EBUSY, "changed while being moved; the source stays", source, copy);
    }
    require_no_writer(opened.fd.get(), source);
    if (::unlink(source.c_str()) != 0) throw_errno(errno, "copied but cannot remove", source, copy);
  } catch (...) {
    remove_own_entry(folder, copy.filename(), made);
    throw;
  }
  flush_removal(source);
}

std::vector<MetadataNotKept> not_kept_of(const std::vector<AttributeNotKept>& refused) {
  std::vector<MetadataNotKept> not_kept;
  for (const AttributeNotKept& attribute : refused)
    not_kept.push_back({attribute.name, attribute.error});
  return not_kept;
}

MovedFile move_file_across(const std::filesystem::path& source, const std::filesystem::path& dir,
                           int folder, const NameCandidates& names, std::stop_token stop,
                           const FileOpsOptions& options, const CopyProgress& progress,
                           const std::optional<ExpectedSource>& expected_source,
                           ContentCheck* check) {
  const std::filesystem::path name = source.filename();
  const SourceFile opened = open_source_file(source, LinkHandling::refuse);
  if (expected_source && !same_state(file_state_of(opened.status), expected_source->state)) {
    throw_source_changed("is no longer the file that was copied", source);
  }
  const bool read_again = check != nullptr && expected_source && !expected_source->digest.empty();
  // Read again from the drive: what the page cache still holds of the first
  // read would only say again what that read said.
  if (read_again) (void)::posix_fadvise(opened.fd.get(), 0, 0, POSIX_FADV_DONTNEED);
  StagedFile staged(dir, options.staging, options.rename_noreplace);
  StagedCopy filled =
      fill_staged_copy(staged, opened, source, dir / name, stop, progress, /*keep_owner=*/true,
                       AttributeScope::all_readable, /*flush=*/true, check);
  if (read_again && filled.digest != expected_source->digest) {
    throw std::filesystem::filesystem_error(
        "read again from its drive, differs from its first read; the source stays", source,
        dir / name, FilingError::source_read_differs);
  }
  const struct stat made = filled.status;
  const std::filesystem::path copy =
      dir /
      publish_under_free_name(staged, names, options,
                              {{}, file_state_of(made), source, file_state_of(opened.status)});
  sync_folder(folder, dir);
  remove_moved_source(source, opened, copy, folder, made);
  return {copy, not_kept_of(filled.not_kept), std::move(filled.digest)};
}

std::string link_target_of(const std::filesystem::path& link, const struct stat& status) {
  std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
  for (;;) {
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length < 0) throw_errno(errno, "cannot read link", link);
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

MovedFile move_link_across(const std::filesystem::path& source, const std::filesystem::path& dir,
                           int folder, const struct stat& status, const NameCandidates& names,
                           const FileOpsOptions& options) {
  const std::string target = link_target_of(source, status);
  const std::filesystem::path name =
      claim_free_name(names, options, [&](const std::filesystem::path& candidate) {
        if (::symlinkat(target.c_str(), folder, candidate.c_str()) == 0) return true;
        if (errno == EEXIST) return false;
        throw_errno(errno, "cannot create link", dir / candidate);
      });
  const std::filesystem::path copy = dir / name;
  struct stat made {};
  if (::fstatat(folder, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) {
    throw_errno(errno, "cannot read the status of", copy);
  }
  try {
    if (options.before_publish) {
      options.before_publish({copy, file_state_of(made), source, file_state_of(status)});
    }
    // A link's own times carry no data; a file system that cannot set them is
    // no reason to fail the move.
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    ::utimensat(folder, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
    sync_folder(folder, dir);
    const struct stat now = link_status_of(source);
    if (now.st_dev != status.st_dev || now.st_ino != status.st_ino) {
      throw_errno(EBUSY, "changed while being moved; the source stays", source, copy);
    }
    if (::unlink(source.c_str()) != 0) throw_errno(errno, "copied but cannot remove", source, copy);
  } catch (...) {
    remove_own_entry(folder, name, made);
    throw;
  }
  return {copy, {}, {}};
}

// The file a rename put under target must be the one that was checked (the
// entry itself, which may be a link), in the state the copy saw: its size and
// modification time, since the rename itself changes the change time. And no
// process may still be writing to it. A file appended to during the rename, or
// still open for writing, would otherwise be filed with a copy shorter than it.
void require_moved_as_copied(const std::filesystem::path& target, const struct stat& checked,
                             const ExpectedSource& expected) {
  const bool link = S_ISLNK(checked.st_mode);
  if (link && !same_file(file_state_of(link_status_of(target)), file_state_of(checked))) {
    throw_source_changed("is no longer the file that was checked", target);
  }
  // The file the name now leads to; the descriptor the copy kept is that file
  // when the two agree on device and inode.
  UniqueFd reopened;
  FileState now{};
  if (expected.opened >= 0) {
    struct stat status {};
    const int found = link ? ::stat(target.c_str(), &status) : ::lstat(target.c_str(), &status);
    if (found != 0) throw_errno(errno, "cannot read the status of", target);
    now = file_state_of(status);
  } else {
    reopened = open_for_lease(
        target, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (link ? 0 : O_NOFOLLOW));
    now = file_state_of(status_of(reopened.get(), target));
  }
  const FileState& copied = expected.state;
  // Where the file system gives the new name another number (a share), the
  // two are compared by what it keeps: size and modification time.
  const bool same_entry = link || same_file_at(target, now, file_state_of(checked));
  if (!same_entry || !same_file_at(target, now, copied) || now.size != copied.size ||
      now.modified.tv_sec != copied.modified.tv_sec ||
      now.modified.tv_nsec != copied.modified.tv_nsec) {
    throw_source_changed("is no longer the file that was copied", target);
  }
  require_no_writer(reopened ? reopened.get() : expected.opened, target, Lease::kept_until_close);
}

// Puts a moved file back into the source's folder: under its own name, or under
// the first free candidate when that was taken since; never over another file.
// Best effort: a file that cannot go back stays where the move put it.
void put_back(const std::filesystem::path& moved, const std::filesystem::path& source,
              const NameCandidates& names, const FileOpsOptions& options) {
  const std::filesystem::path folder = source.parent_path();
  try {
    claim_free_name(names, options, [&](const std::filesystem::path& candidate) {
      const std::filesystem::path back = folder / candidate;
      return rename_no_clobber(AT_FDCWD, moved, AT_FDCWD, back, options.rename_noreplace, moved,
                               back) != RenameOutcome::name_taken;
    });
  } catch (const std::exception&) {
  }
}

// After a rename of an expected source: what the rename moved goes back unless
// it is the file that was copied, as it was copied.
void confirm_moved_entry(const std::filesystem::path& source, const std::filesystem::path& target,
                         const struct stat& checked, const ExpectedSource& expected,
                         const NameCandidates& names, const FileOpsOptions& options) {
  try {
    require_moved_as_copied(target, checked, expected);
  } catch (...) {
    put_back(target, source, names, options);
    throw;
  }
}

}  // namespace

MovedFile move_to_free_name(const std::filesystem::path& source, const std::filesystem::path& dir,
                            const NameCandidates& names, std::stop_token stop,
                            const FileOpsOptions& options, const CopyProgress& progress,
                            const std::optional<ExpectedSource>& expected_source,
                            ContentCheck* check) {
  // No stop check up front: once its copy is made, a file is better moved than
  // left for a rerun to file twice. A rename is instant; only the copy of a move
  // across file systems honours the stop request.
  //
  // The common case is this one rename, on paths: opening the folder is left
  // to the move across file systems, which needs it for the flush.
  struct stat checked {};
  if (expected_source) {
    checked = link_status_of(source);
    require_expected_source(source, checked, expected_source->state);
    if (options.after_source_check) options.after_source_check();
  }
  bool cross_device = false;
  const std::filesystem::path name =
      claim_free_name(names, options, [&](const std::filesystem::path& candidate) {
        const std::filesystem::path target = dir / candidate;
        const auto outcome = rename_no_clobber(AT_FDCWD, source, AT_FDCWD, target,
                                               options.rename_noreplace, source, target);
        cross_device = outcome == RenameOutcome::cross_device;
        return outcome != RenameOutcome::name_taken;
      });
  if (!cross_device) {
    if (expected_source) {
      confirm_moved_entry(source, dir / name, checked, *expected_source, names, options);
    }
    return {dir / name, {}, {}};
  }

  const UniqueFd folder = open_folder(dir);
  const struct stat status = link_status_of(source);
  if (S_ISLNK(status.st_mode)) {
    if (expected_source && (status.st_dev != checked.st_dev || status.st_ino != checked.st_ino)) {
      throw_source_changed("is no longer the file that was copied", source);
    }
    return move_link_across(source, dir, folder.get(), status, names, options);
  }
  return move_file_across(source, dir, folder.get(), names, stop, options, progress,
                          expected_source, check);
}

}  // namespace sorvane::detail
