/*
 * Puts a copy of the finished job log, under its own file name, into the project's logs folder.
 */
#include "folders/job_log_copy.hpp"

#include "core/logger.hpp"
#include "folders/project_layout.hpp"

namespace sorvane::detail {

namespace fs = std::filesystem;

std::optional<CopiedFile> copy_job_log_to_project_logs(const fs::path& runtime_root,
                                                       const fs::path& job_filename,
                                                       const fs::path& project_root,
                                                       ContentCheck* check) {
  const fs::path source = job_log_path(runtime_root, job_filename);
  // Tested before the folder is made, so a missing log leaves the project without a new logs
  // folder.
  if (!fs::exists(source)) return std::nullopt;
  const fs::path logs_dir = project_root / PROJECT_LOGS_FOLDER;
  fs::create_directories(logs_dir);
  return copy_file_replacing(source, logs_dir / job_filename, check);
}

}  // namespace sorvane::detail
