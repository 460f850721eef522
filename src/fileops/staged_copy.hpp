#pragma once

#include <filesystem>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "fileops/content_check.hpp"
#include "fileops/extended_attributes.hpp"
#include "fileops/source_file.hpp"
#include "fileops/staged_file.hpp"

namespace sorvane::detail {

struct StagedCopy {
  std::vector<AttributeNotKept> not_kept;  // see copy_extended_attributes
  std::string digest;                      // with a check: what both readings gave
  struct stat status {};                   // of the finished copy, as it gets published
  // The copy is a clone, the source's own blocks: a checked one is not read back.
  bool shared_extents = false;
};

// Copies the open source into staged with its times and permission bits (and
// its owner, with keep_owner) and the extended attributes in scope; staged
// stays unpublished. With flush, the data reaches the disk before the
// copy can get a name: needed wherever the original is deleted afterwards.
// With a check, the source's bytes are hashed as they are copied and the copy is
// read back and hashed; digests that differ throw FilingError::checksum_mismatch
// (the caller's staged file, unpublished, then goes away). A copy that shares the
// source's extents has no bytes of its own to read back (see
// copy_sharing_extents): it is not, whatever read_back says. ReadBack::by_caller
// leaves the read-back to the caller (compare_read_back before it publishes).
// target names the copy in errors.
enum class ReadBack { now, by_caller };
StagedCopy fill_staged_copy(StagedFile& staged, const SourceFile& source,
                            const std::filesystem::path& source_path,
                            const std::filesystem::path& target, std::stop_token stop,
                            const CopyProgress& progress, bool keep_owner,
                            AttributeScope attributes, bool flush, ContentCheck* check = nullptr,
                            ReadBack read_back = ReadBack::now);

// How each copy of fill_staged_copies() is finished once its data is written
// (see fill_staged_copy for each choice).
struct CopyFinish {
  bool keep_owner = false;
  AttributeScope attributes = AttributeScope::user_only;
  bool flush = false;
  ContentCheck* check = nullptr;
  ReadBack read_back = ReadBack::now;
};

// fill_staged_copy into several staged files (targets name them in errors) from
// one read of the source: a checked copy feeds the check once and writes every
// chunk to each; each copy is finished on its own, the first read back as
// finish says, the others always by the caller (where they are published, off
// the thread that reads the next file). The first copy is a clone where it can
// share the source's extents (see copy_sharing_extents): that read then writes
// the others alone, and the clone is not read back. Unchecked, and for a source
// with holes, each is a copy of its own.
std::vector<StagedCopy> fill_staged_copies(std::span<StagedFile* const> staged,
                                           const SourceFile& source,
                                           const std::filesystem::path& source_path,
                                           std::span<const std::filesystem::path> targets,
                                           std::stop_token stop, const CopyProgress& progress,
                                           const CopyFinish& finish);

// Reads the unpublished copy back through check (reset first) and throws
// FilingError::checksum_mismatch unless it gives the expected digest.
void compare_read_back(const StagedFile& staged, std::uint64_t size, const std::string& expected,
                       const std::filesystem::path& source_path,
                       const std::filesystem::path& target, ContentCheck& check);

// Publishes staged under the first free candidate name; returns that name.
// about tells options.before_publish which file this is; its target is set
// to each candidate in turn.
std::filesystem::path publish_under_free_name(StagedFile& staged, const NameCandidates& names,
                                              const FileOpsOptions& options, Publishing about);

}  // namespace sorvane::detail
