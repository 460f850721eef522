/*
 * Names the system log file under a runtime root and hands each line with that path to
 * append_in_log_tree.
 */
#include "core/system_log.hpp"

#include "core/log_tree.hpp"

namespace sorvane {

std::filesystem::path system_log_path(const std::filesystem::path& runtime_root) {
  return system_logs_dir(runtime_root) / "system.log";
}

void append_system_log_line(const std::filesystem::path& runtime_root, std::string_view line) {
  append_in_log_tree(runtime_root, system_log_path(runtime_root), line);
}

}  // namespace sorvane
