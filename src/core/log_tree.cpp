#include "core/log_tree.hpp"

#include <system_error>

#include "core/log_file.hpp"

namespace sorvane {

std::filesystem::path system_logs_dir(const std::filesystem::path& runtime_root) {
  return runtime_root / "90_LOGS" / "system";
}

std::filesystem::path job_logs_dir(const std::filesystem::path& runtime_root) {
  return runtime_root / "90_LOGS" / "jobs";
}

// The log folders are created when a line cannot be appended for want of them,
// rather than checked before every line (the job writes a line per file): a
// deleted 90_LOGS is still re-created by the next line of any log.
void append_in_log_tree(const std::filesystem::path& runtime_root,
                        const std::filesystem::path& file, std::string_view line) {
  try {
    append_log_line(file, line);
    return;
  } catch (const std::system_error& error) {
    if (error.code() != std::errc::no_such_file_or_directory) throw;
  }
  std::filesystem::create_directories(system_logs_dir(runtime_root));
  std::filesystem::create_directories(job_logs_dir(runtime_root));
  std::filesystem::create_directories(file.parent_path());
  append_log_line(file, line);
}

}  // namespace sorvane
