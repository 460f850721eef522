#include "fileops/staged_copy.hpp"

#include <cerrno>
#include <cstdint>

#include "fileops/checked_data_copy.hpp"
#include "fileops/file_data_copy.hpp"
#include "fileops/filing_error.hpp"
#include "fileops/free_name.hpp"
#include "fileops/sparse_copy.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane::detail {

// The copy, still unpublished, read back: its digest must be the one its source's
// bytes gave as they were read for it.
void compare_read_back(const StagedFile& staged, std::uint64_t size, const std::string& expected,
                       const std::filesystem::path& source_path,
                       const std::filesystem::path& target, ContentCheck& check) {
  check.reset();
  read_back(staged.fd(), size, target, check);
  if (check.digest() != expected) {
    throw std::filesystem::filesystem_error("copy does not hold the bytes read from", source_path,
                                            target, FilingError::checksum_mismatch);
  }
}

StagedCopy fill_staged_copy(StagedFile& staged, const SourceFile& source,
                            const std::filesystem::path& source_path,
                            const std::filesystem::path& target, std::stop_token stop,
                            const CopyProgress& progress, bool keep_owner,
                            AttributeScope attributes, bool flush, ContentCheck* check,
                            ReadBack read_back) {
  const auto size = static_cast<std::uint64_t>(source.status.st_size);
  if (check != nullptr) check->reset();
  copy_file_data(source.fd.get(), staged.fd(), size, has_holes(source.status), source.status.st_dev,
                 source_path, target, stop, progress, check);
  StagedCopy made;
  if (check != nullptr) made.digest = check->digest();
  // What was read is one state of the file only if the file did not change
  // while it was read: a source truncated, appended to or rewritten meanwhile
  // would give a copy that matches no state of it, yet bears its times.
  if (!same_content_state(source.status, status_of(source.fd.get(), source_path))) {
    // A file that is still open for writing is one still arriving.
    require_no_writer(source.fd.get(), source_path);
    throw_errno(EBUSY, "changed while being copied", source_path, target);
  }
  if (check != nullptr && read_back == ReadBack::now && check->compares_copy()) {
    compare_read_back(staged, size, made.digest, source_path, target, *check);
  }
  made.not_kept = staged.take_metadata_of(source.status, keep_owner);
  // After the owner is set: a change of owner would drop a file capability.
  for (AttributeNotKept& refused :
       copy_extended_attributes(source.fd.get(), staged.fd(), attributes)) {
    made.not_kept.push_back(std::move(refused));
  }
  // A copy longer than its source reads back the source's bytes all the same;
  // its size tells.
  made.status = status_of(staged.fd(), target);
  staged.settle_mode(made.status, made.not_kept);
  if (made.status.st_size != source.status.st_size) {
    throw_errno(EIO, "copy differs in size from", source_path, target);
  }
  // Flushed before it gets a name, so that a power cut cannot leave a name
  // pointing at a partly written file whose original is already gone.
  if (flush) staged.sync();
  return made;
}

std::filesystem::path publish_under_free_name(StagedFile& staged, const NameCandidates& names,
                                              const FileOpsOptions& options, Publishing about) {
  return claim_free_name(names, options, [&](const std::filesystem::path& candidate) {
    if (options.before_publish) {
      about.target = staged.dir() / candidate;
      options.before_publish(about);
    }
    return staged.publish_no_clobber(candidate);
  });
}

}  // namespace sorvane::detail
