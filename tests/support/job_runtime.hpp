#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "folders/job.hpp"
#include "folders/job_settings.hpp"
#include "support/temp_runtime.hpp"

namespace sorvane::testing_support {

// A fresh runtime tree with the organising job's module set up on it, as start-up does.
class JobRuntime : public TempRuntime {
 public:
  explicit JobRuntime(const std::filesystem::path& base = std::filesystem::temp_directory_path())
      : TempRuntime(base) {
    setup_folders_module(settings());
  }

  std::filesystem::path jobs_log_dir() const { return root() / "90_LOGS/jobs"; }
  std::filesystem::path system_log_dir() const { return root() / "90_LOGS/system"; }
};

// Runs a job with the given test hooks, its environment read here.
inline JobResult run_with_hooks(JobTestHooks hooks, std::stop_token stop = {}) {
  JobOptions options;
  options.environment = read_job_environment();
  options.stop = std::move(stop);
  options.hooks = std::move(hooks);
  return run(options);
}

inline JobTestHooks between_copy_and_move(
    std::function<void(const std::filesystem::path& ingest_file)> hook) {
  JobTestHooks hooks;
  hooks.between_copy_and_move = std::move(hook);
  return hooks;
}

// The lines of a log file without their time stamps (see log_line_body).
inline std::vector<std::string> log_messages(const std::filesystem::path& path) {
  std::vector<std::string> messages;
  for (const std::string& line : read_lines(path)) messages.push_back(log_line_body(line));
  return messages;
}

// Names of the entries of a folder, sorted.
inline std::vector<std::string> entry_names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace sorvane::testing_support
