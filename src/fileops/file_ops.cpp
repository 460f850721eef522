#include "fileops/file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "fileops/file_ops_options.hpp"
#include "fileops/no_clobber_rename.hpp"
#include "fileops/prepared_copy.hpp"
#include "fileops/prepared_copy_parts.hpp"
#include "fileops/source_file.hpp"
#include "fileops/sparse_copy.hpp"
#include "fileops/staged_copy.hpp"
#include "fileops/staged_file.hpp"
#include "fileops/sys_error.hpp"
#include "fileops/unique_fd.hpp"

namespace sorvane {
namespace {

detail::FileOpsOptions observed_by(const BeforePublish& before_publish) {
  detail::FileOpsOptions options;
  options.before_publish = before_publish;
  return options;
}

}  // namespace

namespace detail {

// A read-back short enough to cost less than handing it to the publishing thread.
constexpr off_t READ_BACK_AT_ONCE_UP_TO = off_t{1} << 20;

PreparedCopy prepare_copy(const std::filesystem::path& source, const std::filesystem::path& dir,
                          std::stop_token stop, const FileOpsOptions& options,
                          const CopyProgress& progress, ContentCheck* check) {
  if (stop.stop_requested()) throw_cancelled("copy cancelled", source);
  SourceFile opened = open_source_file(source, LinkHandling::follow);
  // A large file still being written (a delivery still arriving) is refused
  // before it is copied. A small one costs less to copy than the three calls of
  // this check; the move checks every file again, on the file it moved.
  if (opened.status.st_size > READ_BACK_AT_ONCE_UP_TO) require_no_writer(opened.fd.get(), source);
  // Built in place: a staged file does not move.
  std::unique_ptr<PreparedCopyParts> parts(new PreparedCopyParts{
      StagedFile(dir, options.staging, options.rename_noreplace, opened.status.st_mode & 0777),
      source,
      {},
      {},
      {},
      {}});
  // The original stays (it is moved into the backup next), so a category copy is
  // not flushed: one fsync per file would dominate a batch of small files.
  // A large copy's read-back waits for publish_copy, where it can run beside the
  // copy of the next file. A small one is a single read, done here: the thread
  // that publishes has the names to make, which cost more.
  const bool read_back_later = opened.status.st_size > READ_BACK_AT_ONCE_UP_TO;
  StagedCopy made = fill_staged_copy(parts->staged, opened, source, dir / source.filename(), stop,
                                     progress, /*keep_owner=*/false, AttributeScope::user_only,
                                     /*flush=*/false, check,
                                     read_back_later ? ReadBack::by_caller : ReadBack::now);
  parts->copy = file_state_of(made.status);
  parts->copied_source = file_state_of(opened.status);
  parts->digest = std::move(made.digest);
  parts->unread_back =
      check != nullptr && read_back_later && check->compares_copy() && !made.shared_extents;
  parts->shared_extents = made.shared_extents;
  parts->source_fd = std::move(opened.fd);
  return PreparedCopy(std::move(parts));
}

std::vector<PreparedCopy> prepare_copies(const std::filesystem::path& source,
                                         std::span<const std::filesystem::path> dirs,
                                         std::stop_token stop, const FileOpsOptions& options,
                                         const CopyProgress& progress, ContentCheck* check) {
  if (dirs.size() == 1) {
    std::vector<PreparedCopy> one;
    one.push_back(prepare_copy(source, dirs.front(), stop, options, progress, check));
    return one;
  }
  if (stop.stop_requested()) throw_cancelled("copy cancelled", source);
  SourceFile opened = open_source_file(source, LinkHandling::follow);
  if (opened.status.st_size > READ_BACK_AT_ONCE_UP_TO) require_no_writer(opened.fd.get(), source);
  std::vector<std::unique_ptr<PreparedCopyParts>> parts;
  std::vector<StagedFile*> staged;
  std::vector<std::filesystem::path> targets;
  for (const std::filesystem::path& dir : dirs) {
    parts.emplace_back(new PreparedCopyParts{
        StagedFile(dir, options.staging, options.rename_noreplace, opened.status.st_mode & 0777),
        source,
        {},
        {},
        {},
        {}});
    staged.push_back(&parts.back()->staged);
    targets.push_back(dir / source.filename());
  }
  // As prepare_copy: a large copy is read back where it is published.
  const bool read_back_later = opened.status.st_size > READ_BACK_AT_ONCE_UP_TO;
  const bool sparse = has_holes(opened.status);
  std::vector<StagedCopy> made =
      fill_staged_copies(staged, opened, source, targets, stop, progress,
                         {/*keep_owner=*/false, AttributeScope::user_only, /*flush=*/false, check,
                          read_back_later ? ReadBack::by_caller : ReadBack::now});
  std::vector<PreparedCopy> copies;
  copies.reserve(parts.size());
  for (std::size_t at = 0; at < parts.size(); ++at) {
    parts[at]->copy = file_state_of(made[at].status);
    parts[at]->copied_source = file_state_of(opened.status);
    parts[at]->digest = std::move(made[at].digest);
    // A small file's later copies as well: see fill_staged_copies.
    parts[at]->unread_back = check != nullptr && (read_back_later || (at > 0 && !sparse)) &&
                             check->compares_copy() && !made[at].shared_extents;
    parts[at]->shared_extents = made[at].shared_extents;
    copies.emplace_back(std::move(parts[at]));
  }
  copies.front().parts().source_fd = std::move(opened.fd);
  return copies;
}

CopiedFile publish_copy(PreparedCopy copy, const NameCandidates& names,
                        const FileOpsOptions& options, ContentCheck* check) {
  PreparedCopyParts& parts = copy.parts();
  if (parts.unread_back) {
    if (check == nullptr) {
      throw std::invalid_argument("a checked copy is published only through a check");
    }
    const std::filesystem::path target = parts.staged.dir() / parts.source.filename();
    compare_read_back(parts.staged, static_cast<std::uint64_t>(parts.copy.size), parts.digest,
                      parts.source, target, *check);
  }
  const std::filesystem::path name = publish_under_free_name(
      parts.staged, names, options, {{}, parts.copy, parts.source, parts.copied_source});
  return {parts.staged.dir() / name, parts.copy, parts.copied_source, std::move(parts.digest),
          parts.shared_extents};
}

CopiedFile copy_to_free_name(const std::filesystem::path& source, const std::filesystem::path& dir,
                             const NameCandidates& names, std::stop_token stop,
                             const FileOpsOptions& options, const CopyProgress& progress,
                             ContentCheck* check) {
  return publish_copy(prepare_copy(source, dir, stop, options, progress, check), names, options,
                      check);
}

}  // namespace detail

PreparedCopy::PreparedCopy(std::unique_ptr<detail::PreparedCopyParts> parts)
    : parts_(std::move(parts)) {}
PreparedCopy::PreparedCopy(PreparedCopy&&) noexcept = default;
PreparedCopy& PreparedCopy::operator=(PreparedCopy&&) noexcept = default;
PreparedCopy::~PreparedCopy() = default;

detail::UniqueFd PreparedCopy::take_source() { return std::move(parts_->source_fd); }

PreparedCopy prepare_copy(const std::filesystem::path& source, const std::filesystem::path& dir,
                          std::stop_token stop, const CopyProgress& progress, ContentCheck* check) {
  return detail::prepare_copy(source, dir, stop, {}, progress, check);
}

std::vector<PreparedCopy> prepare_copies(const std::filesystem::path& source,
                                         std::span<const std::filesystem::path> dirs,
                                         std::stop_token stop, const CopyProgress& progress,
                                         ContentCheck* check) {
  return detail::prepare_copies(source, dirs, stop, {}, progress, check);
}

CopiedFile publish_copy(PreparedCopy copy, const NameCandidates& names,
                        const BeforePublish& before_publish, ContentCheck* check) {
  return detail::publish_copy(std::move(copy), names, observed_by(before_publish), check);
}

CopiedFile copy_to_free_name(const std::filesystem::path& source, const std::filesystem::path& dir,
                             const NameCandidates& names, std::stop_token stop,
                             const CopyProgress& progress, const BeforePublish& before_publish,
                             ContentCheck* check) {
  return detail::copy_to_free_name(source, dir, names, stop, observed_by(before_publish), progress,
                                   check);
}

MovedFile move_to_free_name(const std::filesystem::path& source, const std::filesystem::path& dir,
                            const NameCandidates& names, std::stop_token stop,
                            const CopyProgress& progress,
                            const std::optional<ExpectedSource>& expected_source,
                            const BeforePublish& before_publish, ContentCheck* check) {
  return detail::move_to_free_name(source, dir, names, stop, observed_by(before_publish), progress,
                                   expected_source, check);
}

void flush_file_system(const std::filesystem::path& path) {
  const int fd = detail::retry_on_eintr(
      [&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) detail::throw_errno(errno, "cannot open", path);
  const detail::UniqueFd folder(fd);
  if (::syncfs(folder.get()) != 0)
    detail::throw_errno(errno, "cannot flush the file system of", path);
}

bool remove_if_same_file(const std::filesystem::path& path, const FileState& made) {
  struct stat now {};
  if (::lstat(path.c_str(), &now) != 0 || !same_file_at(path, file_state_of(now), made)) {
    return false;
  }
  return ::unlink(path.c_str()) == 0;
}

bool publish_no_clobber(const std::filesystem::path& from, const std::filesystem::path& to) {
  const auto outcome =
      detail::rename_no_clobber(AT_FDCWD, from, AT_FDCWD, to, /*use_noreplace=*/true, from, to);
  if (outcome == detail::RenameOutcome::cross_device)
    detail::throw_errno(EXDEV, "cannot publish", from, to);
  return outcome == detail::RenameOutcome::renamed;
}

CopiedFile copy_file_replacing(const std::filesystem::path& source,
                               const std::filesystem::path& target, ContentCheck* check) {
  const std::filesystem::path dir = target.parent_path();
  const detail::SourceFile opened = detail::open_source_file(source, detail::LinkHandling::follow);
  detail::StagedFile staged(dir, detail::StagingMode::named_only, /*rename_noreplace=*/true);
  // Unchecked, not flushed: the source stays, and a flush here would make the job
  // wait for the write-back of every copy it made (ext4 commits them with the
  // journal). A checked copy comes after the job's own flush, so its flush is short.
  detail::StagedCopy made = detail::fill_staged_copy(
      staged, opened, source, target, {}, {}, /*keep_owner=*/false,
      detail::AttributeScope::user_only, /*flush=*/check != nullptr, check);
  const FileState copy = file_state_of(made.status);
  staged.publish_replacing(target.filename());
  return {target, copy, file_state_of(opened.status), std::move(made.digest), made.shared_extents};
}

}  // namespace sorvane
