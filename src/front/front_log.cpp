/*
 * Formats time-stamped lines and appends them to the system log or the error log under the current
 * runtime root. The path functions build on one another and create folders as they go, so asking
 * for a log path can touch the disk and throw. Both writers resolve their folders first, outside
 * lost_on_failure, and only then append inside it.
 */
#include "front/front_log.hpp"

#include <string>

#include "core/log_tree.hpp"
#include "core/settings.hpp"
#include "core/system_log.hpp"
#include "core/time_stamps.hpp"
#include "front/trimmed_ascii_line.hpp"

namespace sorvane {

namespace {

std::filesystem::path created(std::filesystem::path folder) {
  // Succeeds without change when the folder is already there.
  std::filesystem::create_directories(folder);
  return folder;
}

// Best effort from here on: the line is lost on any failure and the caller never
// learns of it.
template <typename Append>
void lost_on_failure(Append append) noexcept {
  // The function is noexcept, so an exception that got past the catch would end the program.
  try {
    append();
  } catch (...) {
  }
}

}  // namespace

void write_system_log(std::string_view level, std::string_view module_name,
                      std::string_view message) {
  const std::string line = "[" + local_time() + "] [" + std::string(level) + "] [" +
                           std::string(module_name) + "] " + std::string(message);
  const std::filesystem::path root = runtime_root();
  system_log_file();  // creates 90_LOGS and 90_LOGS/system; a failure here reaches the caller
  lost_on_failure([&] { append_system_log_line(root, trimmed_ascii_line(line)); });
}

void write_error_report(std::string_view code, std::string_view module_name,
                        std::string_view message) {
  const std::string line = "[" + local_time() + "] [ERROR] [" + std::string(module_name) + "] " +
                           std::string(code) + " " + std::string(message);
  // Stays outside the lambda so that a failure to create the folder reaches the caller.
  const std::filesystem::path file = errors_log_dir() / "error.log";
  lost_on_failure([&] { append_in_log_tree(runtime_root(), file, trimmed_ascii_line(line)); });
}

// Asked of the settings at each call, so a reload with another root redirects later lines.
std::filesystem::path runtime_root() { return settings()->runtime_root; }

std::filesystem::path logs_root() { return created(runtime_root() / "90_LOGS"); }

std::filesystem::path system_log_file() {
  // Called for the folders it creates; its result is not needed.
  errors_log_dir();
  return system_log_path(runtime_root());
}

std::filesystem::path errors_log_dir() { return created(logs_root() / "system"); }

std::filesystem::path runtime_system_dir() { return created(runtime_root() / "system"); }

}  // namespace sorvane
