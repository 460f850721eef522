#pragma once

#include <filesystem>
#include <stop_token>
#include <vector>

#include "fileops/extended_attributes.hpp"
#include "fileops/source_file.hpp"
#include "fileops/staged_file.hpp"

namespace sorvane::detail {

// Copies the open source into staged with its times and permission bits (and
// its owner, with keep_owner) and the extended attributes in scope; staged
// stays unpublished. Returns the attributes the target refused (see
// copy_extended_attributes). With flush, the data reaches the disk before the
// copy can get a name: needed wherever the original is deleted afterwards.
// target names the copy in errors.
std::vector<AttributeNotKept> fill_staged_copy(StagedFile& staged, const SourceFile& source,
                                               const std::filesystem::path& source_path,
                                               const std::filesystem::path& target,
                                               std::stop_token stop, const CopyProgress& progress,
                                               bool keep_owner, AttributeScope attributes,
                                               bool flush);

// Publishes staged under the first free candidate name; returns that name.
// about tells options.before_publish which file this is; its target is set
// to each candidate in turn.
std::filesystem::path publish_under_free_name(StagedFile& staged, const NameCandidates& names,
                                              const FileOpsOptions& options, Publishing about);

}  // namespace sorvane::detail
