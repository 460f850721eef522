#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fileops/file_ops_options.hpp"
#include "fileops/folder_handle.hpp"
#include "fileops/free_name.hpp"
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

// The source is deleted only while its name still holds what was copied: a
// file written to or swapped during the copy keeps its name, and the copy is
// kept too.
void remove_moved_source(const std::filesystem::path& source, const struct stat& copied,
                         const struct stat& now, const std::filesystem::path& copy) {
  if (!same_content_state(copied, now) || !same_content_state(copied, link_status_of(source))) {
    throw_errno(EBUSY, "changed while being moved; both kept", source, copy);
  }
  if (::unlink(source.c_str()) != 0) throw_errno(errno, "copied but cannot remove", source, copy);
}

std::filesystem::path move_file_across(const std::filesystem::path& source,
                                       const std::filesystem::path& dir, int folder,
                                       const NameCandidates& names, std::stop_token stop,
                                       const FileOpsOptions& options) {
  const std::filesystem::path name = source.filename();
  const SourceFile opened = open_source_file(source, LinkHandling::refuse);
  StagedFile staged(dir, options.staging, options.rename_noreplace);
  fill_staged_copy(staged, opened, source, dir / name, stop, /*keep_owner=*/true, /*flush=*/true);
  const std::filesystem::path copy = dir / publish_under_free_name(staged, names, options);
  sync_folder(folder, dir);
  remove_moved_source(source, opened.status, status_of(opened.fd.get(), source), copy);
  return copy;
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

std::filesystem::path move_link_across(const std::filesystem::path& source,
                                       const std::filesystem::path& dir, int folder,
                                       const struct stat& status, const NameCandidates& names,
                                       const FileOpsOptions& options) {
  const std::string target = link_target_of(source, status);
  const std::filesystem::path name =
      claim_free_name(names, options, [&](const std::filesystem::path& candidate) {
        if (::symlinkat(target.c_str(), folder, candidate.c_str()) == 0) return true;
        if (errno == EEXIST) return false;
        throw_errno(errno, "cannot create link", dir / candidate);
      });
  // A link's own times carry no data; a file system that cannot set them is
  // no reason to fail the move.
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  ::utimensat(folder, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
  sync_folder(folder, dir);
  const std::filesystem::path copy = dir / name;
  const struct stat now = link_status_of(source);
  if (now.st_dev != status.st_dev || now.st_ino != status.st_ino) {
    throw_errno(EBUSY, "changed while being moved; both kept", source, copy);
  }
  if (::unlink(source.c_str()) != 0) throw_errno(errno, "copied but cannot remove", source, copy);
  return copy;
}

}  // namespace

std::filesystem::path move_to_free_name(const std::filesystem::path& source,
                                        const std::filesystem::path& dir,
                                        const NameCandidates& names, std::stop_token stop,
                                        const FileOpsOptions& options) {
  // No stop check up front: once its copy is made, a file is better moved than
  // left for a rerun to file twice. A rename is instant; only the copy of a move
  // across file systems honours the stop request.
  //
  // The common case is this one rename, on paths: opening the folder is left
  // to the move across file systems, which needs it for the flush.
  bool cross_device = false;
  const std::filesystem::path name =
      claim_free_name(names, options, [&](const std::filesystem::path& candidate) {
        const std::filesystem::path target = dir / candidate;
        const auto outcome = rename_no_clobber(AT_FDCWD, source, AT_FDCWD, target,
                                               options.rename_noreplace, source, target);
        cross_device = outcome == RenameOutcome::cross_device;
        return outcome != RenameOutcome::name_taken;
      });
  if (!cross_device) return dir / name;

  const UniqueFd folder = open_folder(dir);
  const struct stat status = link_status_of(source);
  if (S_ISLNK(status.st_mode))
    return move_link_across(source, dir, folder.get(), status, names, options);
  return move_file_across(source, dir, folder.get(), names, stop, options);
}

}  // namespace sorvane::detail
