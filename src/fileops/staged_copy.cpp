#include "fileops/staged_copy.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "fileops/checked_data_copy.hpp"
#include "fileops/file_data_copy.hpp"
#include "fileops/filing_error.hpp"
#include "fileops/free_name.hpp"
#include "fileops/shared_extent_copy.hpp"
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

namespace {

// What was read is one state of the file only if the file did not change
// while it was read: a source truncated, appended to or rewritten meanwhile
// would give a copy that matches no state of it, yet bears its times.
void require_unchanged(const SourceFile& source, const std::filesystem::path& source_path,
                       const std::filesystem::path& target) {
  if (!same_content_state(source.status, status_of(source.fd.get(), source_path))) {
    // A file that is still open for writing is one still arriving.
    require_no_writer(source.fd.get(), source_path);
    throw_errno(EBUSY, "changed while being copied", source_path, target);
  }
}

// Everything after the data: the read-back (unless left to the caller), the
// source's metadata, and the size the copy must have.
StagedCopy finish_staged_copy(StagedFile& staged, const SourceFile& source,
                              const std::filesystem::path& source_path,
                              const std::filesystem::path& target, const CopyFinish& finish,
                              std::string digest, bool shared_extents) {
  StagedCopy made;
  made.digest = std::move(digest);
  made.shared_extents = shared_extents;
  ContentCheck* const check = finish.check;
  if (check != nullptr && finish.read_back == ReadBack::now && check->compares_copy() &&
      !shared_extents) {
    compare_read_back(staged, static_cast<std::uint64_t>(source.status.st_size), made.digest,
                      source_path, target, *check);
  }
  made.not_kept = staged.take_metadata_of(source.status, finish.keep_owner);
  // After the owner is set: a change of owner would drop a file capability.
  for (AttributeNotKept& refused :
       copy_extended_attributes(source.fd.get(), staged.fd(), finish.attributes)) {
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
  if (finish.flush) staged.sync();
  return made;
}

}  // namespace

StagedCopy fill_staged_copy(StagedFile& staged, const SourceFile& source,
                            const std::filesystem::path& source_path,
                            const std::filesystem::path& target, std::stop_token stop,
                            const CopyProgress& progress, bool keep_owner,
                            AttributeScope attributes, bool flush, ContentCheck* check,
                            ReadBack read_back) {
  const auto size = static_cast<std::uint64_t>(source.status.st_size);
  if (check != nullptr) check->reset();
  const bool shared_extents =
      copy_file_data(source.fd.get(), staged.fd(), size, has_holes(source.status),
                     source.status.st_dev, source_path, target, stop, progress, check);
  std::string digest = check != nullptr ? check->digest() : std::string();
  require_unchanged(source, source_path, target);
  return finish_staged_copy(staged, source, source_path, target,
                            {keep_owner, attributes, flush, check, read_back}, std::move(digest),
                            shared_extents);
}

std::vector<StagedCopy> fill_staged_copies(std::span<StagedFile* const> staged,
                                           const SourceFile& source,
                                           const std::filesystem::path& source_path,
                                           std::span<const std::filesystem::path> targets,
                                           std::stop_token stop, const CopyProgress& progress,
                                           const CopyFinish& finish) {
  std::vector<StagedCopy> made;
  made.reserve(staged.size());
  ContentCheck* const check = finish.check;
  // Unchecked copies take the fastest way each (a clone, an in-kernel copy), and
  // a file with holes keeps them in every copy: each is a copy of its own, the
  // source read again from the page cache. A checked one is held to the first.
  if (check == nullptr || has_holes(source.status)) {
    for (std::size_t at = 0; at < staged.size(); ++at) {
      if (at > 0 && ::lseek(source.fd.get(), 0, SEEK_SET) != 0) {
        throw_errno(errno, "cannot read", source_path);
      }
      made.push_back(fill_staged_copy(*staged[at], source, source_path, targets[at], stop,
                                      at == 0 ? progress : CopyProgress{}, finish.keep_owner,
                                      finish.attributes, finish.flush, check, finish.read_back));
      if (made[at].digest != made.front().digest) {
        throw_errno(EBUSY, "changed while being copied", source_path, targets[at]);
      }
    }
    return made;
  }
  std::vector<CopyTarget> ends;
  ends.reserve(staged.size());
  for (std::size_t at = 0; at < staged.size(); ++at)
    ends.push_back({staged[at]->fd(), targets[at]});
  check->reset();
  const auto size = static_cast<std::uint64_t>(source.status.st_size);
  // The first copy (the project folder's) shares the source's extents where its
  // file system can; the others, on drives of their own, are written whole from
  // the read that hashes the source.
  const bool shared = copy_sharing_extents(
      {source.fd.get(), ends.front().fd, size, source.status.st_dev, source_path, targets.front()},
      stop, progress, *check, std::span<const CopyTarget>(ends).subspan(1));
  if (!shared) copy_data_checked(source.fd.get(), ends, size, source_path, stop, progress, *check);
  const std::string digest = check->digest();
  require_unchanged(source, source_path, targets.front());
  CopyFinish others = finish;
  others.read_back = ReadBack::by_caller;
  for (std::size_t at = 0; at < staged.size(); ++at) {
    made.push_back(finish_staged_copy(*staged[at], source, source_path, targets[at],
                                      at == 0 ? finish : others, digest, shared && at == 0));
  }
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
