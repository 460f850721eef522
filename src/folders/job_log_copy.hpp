#pragma once

#include <filesystem>

namespace sorvane::detail {

// Copies the finished job log into <project_root>/logs, replacing a file of the
// same name. Nothing happens when the job log does not exist.
void copy_job_log_to_project_logs(const std::filesystem::path& runtime_root,
                                  const std::filesystem::path& job_filename,
                                  const std::filesystem::path& project_root);

}  // namespace sorvane::detail
