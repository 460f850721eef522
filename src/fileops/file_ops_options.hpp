#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <stop_token>
#include <vector>

#include "fileops/file_ops.hpp"
#include "fileops/prepared_copy.hpp"

// Variants of the file operations that let tests reach the fallback paths
// taken on file systems without O_TMPFILE or RENAME_NOREPLACE, and step in
// between choosing a name and claiming it.
namespace sorvane::detail {

enum class StagingMode {
  unnamed_first,  // O_TMPFILE where the file system has it, else a hidden temporary name
  named_only,     // always a hidden temporary name
};

struct FileOpsOptions {
  StagingMode staging = StagingMode::unnamed_first;
  // false behaves as a file system that rejects RENAME_NOREPLACE.
  bool rename_noreplace = true;
  // Runs before each attempt to claim a candidate name in the target folder.
  std::function<void(const std::filesystem::path& candidate)> before_claim;
  // Runs after the move's check of expected_source, just before the rename.
  std::function<void()> after_source_check;
  // See BeforePublish.
  BeforePublish before_publish;
};

CopiedFile copy_to_free_name(const std::filesystem::path& source, const std::filesystem::path& dir,
                             const NameCandidates& names, std::stop_token stop,
                             const FileOpsOptions& options, const CopyProgress& progress = {},
                             ContentCheck* check = nullptr);

PreparedCopy prepare_copy(const std::filesystem::path& source, const std::filesystem::path& dir,
                          std::stop_token stop, const FileOpsOptions& options,
                          const CopyProgress& progress = {}, ContentCheck* check = nullptr);

std::vector<PreparedCopy> prepare_copies(const std::filesystem::path& source,
                                         std::span<const std::filesystem::path> dirs,
                                         std::stop_token stop, const FileOpsOptions& options,
                                         const CopyProgress& progress = {},
                                         ContentCheck* check = nullptr);

CopiedFile publish_copy(PreparedCopy copy, const NameCandidates& names,
                        const FileOpsOptions& options, ContentCheck* check = nullptr);

MovedFile move_to_free_name(const std::filesystem::path& source, const std::filesystem::path& dir,
                            const NameCandidates& names, std::stop_token stop,
                            const FileOpsOptions& options, const CopyProgress& progress = {},
                            const std::optional<ExpectedSource>& expected_source = std::nullopt,
                            ContentCheck* check = nullptr);

}  // namespace sorvane::detail
