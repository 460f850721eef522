#include "core/logger.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/log_file.hpp"
#include "core/time_stamps.hpp"
#include "core/unicode_text.hpp"

namespace sorvane {

namespace {

constexpr std::array<std::string_view, 4> LEVELS = {"INFO", "WARNING", "ERROR", "CRITICAL"};

std::filesystem::path system_logs_dir(const std::filesystem::path& runtime_root) {
  return runtime_root / "90_LOGS" / "system";
}

std::filesystem::path job_logs_dir(const std::filesystem::path& runtime_root) {
  return runtime_root / "90_LOGS" / "jobs";
}

void ensure_log_dirs(const std::filesystem::path& runtime_root) {
  std::filesystem::create_directories(system_logs_dir(runtime_root));
  std::filesystem::create_directories(job_logs_dir(runtime_root));
}

std::string normalize_level(std::string_view level) {
  std::string upper = to_upper_full(trim_white_space(level));
  for (const std::string_view known : LEVELS) {
    if (upper == known) return upper;
  }
  return "INFO";
}

std::string module_label(std::string_view module, std::string_view default_module) {
  return trim_white_space(module.empty() ? default_module : module);
}

// The log folders are created when a line cannot be appended for want of them,
// rather than checked before every line (the job writes a line per file): a
// deleted 90_LOGS is still re-created by the next line of any log.
void append_line(const std::filesystem::path& runtime_root, const std::filesystem::path& file,
                 const std::string& line) {
  const std::string_view text = is_ascii(line) ? std::string_view(line) : NON_ASCII_LOG_PLACEHOLDER;
  try {
    append_log_line(file, text);
    return;
  } catch (const std::system_error& error) {
    if (error.code() != std::errc::no_such_file_or_directory) throw;
  }
  ensure_log_dirs(runtime_root);
  std::filesystem::create_directories(file.parent_path());
  append_log_line(file, text);
}

// One whole line through the core writer's steps, into the given file.
void write_line(const std::filesystem::path& runtime_root, const std::filesystem::path& file,
                std::string_view level, std::string_view module, std::string_view default_module,
                std::string_view message) {
  const std::string ts = local_time();
  const std::string line = "[" + ts + "] [" + normalize_level(level) + "] [" +
                           module_label(module, default_module) + "] " + trim_white_space(message);
  append_line(runtime_root, file, line);
}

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
  write_line(runtime_root, system_logs_dir(runtime_root) / "system.log", level, module, "system",
             message);
}

void system_execution_header(std::string_view execution_name,
                             const std::filesystem::path& runtime_root) {
  if (runtime_root.empty()) return;
  const std::string name =
      execution_name.empty() ? "UNKNOWN" : to_upper_full(trim_white_space(execution_name));
  const std::filesystem::path file = system_logs_dir(runtime_root) / "system.log";
  append_line(runtime_root, file, "");
  append_line(runtime_root, file,
              "[" + local_time() + "] [INFO] [system] ===== EXECUTION: " + name + " =====");
}

std::filesystem::path job_log_path(const std::filesystem::path& runtime_root,
                                   const std::filesystem::path& job_filename) {
  return job_logs_dir(runtime_root) / job_filename;
}

void job_log(const std::filesystem::path& job_filename, std::string_view level,
             std::string_view module, std::string_view message,
             const std::filesystem::path& runtime_root) {
  require_runtime_root(runtime_root, "job log");
  write_line(runtime_root, job_log_path(runtime_root, job_filename), level, module, "jobs",
             message);
}

void error_log(const std::filesystem::path& error_filename, std::string_view level,
               std::string_view module, std::string_view message,
               const std::filesystem::path& runtime_root) {
  require_runtime_root(runtime_root, "error log");
  write_line(runtime_root, system_logs_dir(runtime_root) / error_filename, level, module, "errors",
             message);
}

void job_tz_header(const std::filesystem::path& job_filename,
                   const std::filesystem::path& runtime_root, std::string_view module) {
  job_log(job_filename, "INFO", module, "TZ_LOCAL utc_offset=" + utc_offset_label(), runtime_root);
}

}  // namespace sorvane
