#include "fileops/file_ops.hpp"

#include "fileops/file_ops_options.hpp"
#include "fileops/source_file.hpp"
#include "fileops/staged_copy.hpp"
#include "fileops/staged_file.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane {

namespace detail {

std::filesystem::path copy_to_free_name(const std::filesystem::path& source,
                                        const std::filesystem::path& dir,
                                        const NameCandidates& names, std::stop_token stop,
                                        const FileOpsOptions& options) {
  if (stop.stop_requested()) throw_cancelled("copy cancelled", source);
  const std::filesystem::path name = source.filename();
  const SourceFile opened = open_source_file(source, LinkHandling::follow);
  StagedFile staged(dir, options.staging, options.rename_noreplace);
  // The original stays (it is moved into the backup next), so a category copy is
  // not flushed: one fsync per file would dominate a batch of small files.
  fill_staged_copy(staged, opened, source, dir / name, stop, /*keep_owner=*/false,
                   /*flush=*/false);
  return dir / publish_under_free_name(staged, names, options);
}

}  // namespace detail

std::filesystem::path copy_to_free_name(const std::filesystem::path& source,
                                        const std::filesystem::path& dir,
                                        const NameCandidates& names, std::stop_token stop) {
  return detail::copy_to_free_name(source, dir, names, stop, {});
}

std::filesystem::path move_to_free_name(const std::filesystem::path& source,
                                        const std::filesystem::path& dir,
                                        const NameCandidates& names, std::stop_token stop) {
  return detail::move_to_free_name(source, dir, names, stop, {});
}

void copy_file_replacing(const std::filesystem::path& source, const std::filesystem::path& target) {
  const std::filesystem::path dir = target.parent_path();
  const detail::SourceFile opened = detail::open_source_file(source, detail::LinkHandling::follow);
  detail::StagedFile staged(dir, detail::StagingMode::named_only, /*rename_noreplace=*/true);
  // Not flushed: the source stays, and a flush here would make the job wait for
  // the write-back of every copy it made (ext4 commits them with the journal).
  detail::fill_staged_copy(staged, opened, source, target, {}, /*keep_owner=*/false,
                           /*flush=*/false);
  staged.publish_replacing(target.filename());
}

}  // namespace sorvane
