#pragma once

#include <filesystem>
#include <stop_token>

#include "fileops/source_file.hpp"
#include "fileops/staged_file.hpp"

namespace sorvane::detail {

// Copies the open source into staged with its times and permission bits (and
// its owner, with keep_owner); staged stays unpublished. With flush, the data
// reaches the disk before the copy can get a name: needed wherever the original
// is deleted afterwards. target names the copy in errors.
void fill_staged_copy(StagedFile& staged, const SourceFile& source,
                      const std::filesystem::path& source_path, const std::filesystem::path& target,
                      std::stop_token stop, bool keep_owner, bool flush);

// Publishes staged under the first free candidate name; returns that name.
std::filesystem::path publish_under_free_name(StagedFile& staged, const NameCandidates& names,
                                              const FileOpsOptions& options);

}  // namespace sorvane::detail
