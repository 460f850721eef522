#include "folders/job_log_copy.hpp"

#include "core/logger.hpp"
#include "fileops/file_ops.hpp"

namespace sorvane::detail {

namespace fs = std::filesystem;

void copy_job_log_to_project_logs(const fs::path& runtime_root, const fs::path& job_filename,
                                  const fs::path& project_root) {
  const fs::path source = job_log_path(runtime_root, job_filename);
  if (!fs::exists(source)) return;
  const fs::path logs_dir = project_root / "logs";
  fs::create_directories(logs_dir);
  copy_file_replacing(source, logs_dir / job_filename);
}

}  // namespace sorvane::detail
