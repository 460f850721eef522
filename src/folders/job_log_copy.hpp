#pragma once

#include <filesystem>
#include <optional>

#include "fileops/file_ops.hpp"

namespace sorvane::detail {

// Copies the finished job log into <project_root>/logs, replacing a file of the
// same name, and says what it made (a checked copy with check). Nothing happens,
// and nothing is returned, when the job log does not exist.
std::optional<CopiedFile> copy_job_log_to_project_logs(const std::filesystem::path& runtime_root,
                                                       const std::filesystem::path& job_filename,
                                                       const std::filesystem::path& project_root,
                                                       ContentCheck* check = nullptr);

}  // namespace sorvane::detail
