/*
 * Builds one log line from a level, a module and a message and appends it to the system, job or
 * error log under the runtime root. log, job_log and error_log share core_line for the layout.
 * omit_non_ascii_line then judges the whole finished line, so one non-ASCII character in the
 * message also costs the time, level and module. An empty root is treated in two ways: log and
 * system_execution_header return quietly, job_log and error_log throw.
 */
#include "core/logger.hpp"

#include <array>
#include <stdexcept>
#include <string>

#include "core/log_tree.hpp"
#include "core/omit_non_ascii_line.hpp"
#include "core/system_log.hpp"
#include "core/time_stamps.hpp"
#include "core/unicode_text.hpp"

namespace sorvane {

namespace {

constexpr std::array<std::string_view, 4> LEVELS = {"INFO", "WARNING", "ERROR", "CRITICAL"};

// " warning " becomes "WARNING"; a word outside LEVELS, such as "debug", is logged as INFO and not
// refused.
std::string normalize_level(std::string_view level) {
  std::string upper = to_upper_full(trim_white_space(level));
  for (const std::string_view known : LEVELS) {
    if (upper == known) return upper;
  }
  return "INFO";
}

// The default is chosen before trimming, so it stands in for an empty module but not for one made
// of blanks.
std::string module_label(std::string_view module, std::string_view default_module) {
  return trim_white_space(module.empty() ? default_module : module);
}

// The core writer's rule for the line, then into the file.
void append_line(const std::filesystem::path& runtime_root, const std::filesystem::path& file,
                 const std::string& line) {
  append_in_log_tree(runtime_root, file, omit_non_ascii_line(line));
}

// One whole line by the core writer's steps, before its rule for non-ASCII.
std::string core_line(std::string_view level, std::string_view module,
                      std::string_view default_module, std::string_view message) {
  // With level "error", an empty module, default "jobs" and message " disk full ", the line ends
  // in "[ERROR] [jobs] disk full".
  const std::string ts = local_time();
  return "[" + ts + "] [" + normalize_level(level) + "] [" + module_label(module, default_module) +
         "] " + trim_white_space(message);
}

// Without this check an empty root would give the relative path 90_LOGS/jobs, and the log would
// land below the current directory.
void require_runtime_root(const std::filesystem::path& runtime_root, std::string_view log_name) {
  if (runtime_root.empty()) {
    throw std::invalid_argument("cannot write " + std::string(log_name) +
                                ": no runtime root given");
  }
}

}  // namespace

void log(std::string_view level, std::string_view module, std::string_view message,
         const std::filesystem::path& runtime_root) {
  if (runtime_root.empty()) return;
  append_system_log_line(runtime_root,
                         omit_non_ascii_line(core_line(level, module, "system", message)));
}

void system_execution_header(std::string_view execution_name,
                             const std::filesystem::path& runtime_root) {
  if (runtime_root.empty()) return;
  const std::string name =
      execution_name.empty() ? "UNKNOWN" : to_upper_full(trim_white_space(execution_name));
  append_system_log_line(runtime_root, "");
  append_system_log_line(
      runtime_root, omit_non_ascii_line("[" + local_time() +
                                        "] [INFO] [system] ===== EXECUTION: " + name + " ====="));
}

std::filesystem::path job_log_path(const std::filesystem::path& runtime_root,
                                   const std::filesystem::path& job_filename) {
  return job_logs_dir(runtime_root) / job_filename;
}

void job_log(const std::filesystem::path& job_filename, std::string_view level,
             std::string_view module, std::string_view message,
             const std::filesystem::path& runtime_root) {
  require_runtime_root(runtime_root, "job log");
  append_line(runtime_root, job_log_path(runtime_root, job_filename),
              core_line(level, module, "jobs", message));
}

void error_log(const std::filesystem::path& error_filename, std::string_view level,
               std::string_view module, std::string_view message,
               const std::filesystem::path& runtime_root) {
  require_runtime_root(runtime_root, "error log");
  // The error log lies in 90_LOGS/system, not beside the job logs.
  append_line(runtime_root, system_logs_dir(runtime_root) / error_filename,
              core_line(level, module, "errors", message));
}

void job_tz_header(const std::filesystem::path& job_filename,
                   const std::filesystem::path& runtime_root, std::string_view module) {
  // Goes through job_log, so an empty root throws here too.
  job_log(job_filename, "INFO", module, "TZ_LOCAL utc_offset=" + utc_offset_label(), runtime_root);
}

}  // namespace sorvane
