#include "front/front_log.hpp"

#include <string>

#include "core/log_file.hpp"
#include "core/settings.hpp"
#include "core/time_stamps.hpp"
#include "core/unicode_text.hpp"

namespace sorvane {

namespace {

std::filesystem::path created(std::filesystem::path folder) {
  std::filesystem::create_directories(folder);
  return folder;
}

// Best effort from here on: the line is lost on any failure and the caller never
// learns of it.
void append_best_effort(const std::filesystem::path& file, const std::string& line) noexcept {
  try {
    std::filesystem::create_directories(file.parent_path());
    append_log_line(file, drop_non_ascii(trim_trailing_white_space(line)));
  } catch (...) {
  }
}

}  // namespace

void write_system_log(std::string_view level, std::string_view module_name,
                      std::string_view message) {
  const std::string line = "[" + local_time() + "] [" + std::string(level) + "] [" +
                           std::string(module_name) + "] " + std::string(message);
  append_best_effort(system_log_file(), line);
}

void write_error_report(std::string_view code, std::string_view module_name,
                        std::string_view message) {
  const std::string line = "[" + local_time() + "] [ERROR] [" + std::string(module_name) + "] " +
                           std::string(code) + " " + std::string(message);
  append_best_effort(errors_log_dir() / "error.log", line);
}

std::filesystem::path runtime_root() { return settings()->runtime_root; }

std::filesystem::path logs_root() { return created(runtime_root() / "90_LOGS"); }

std::filesystem::path system_log_file() { return errors_log_dir() / "system.log"; }

std::filesystem::path errors_log_dir() { return created(logs_root() / "system"); }

std::filesystem::path runtime_system_dir() { return created(runtime_root() / "system"); }

}  // namespace sorvane
