#pragma once

#include <algorithm>
#include <exception>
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

// What a job that ran did. A failure that escaped the job is thrown again, and a
// refusal as JobRefused, so that a test sees either where it happened.
inline JobResult result_of(const JobOutcome& outcome) {
  if (outcome.failure) std::rethrow_exception(outcome.failure);
  if (outcome.refusal) throw detail::JobRefused(*outcome.refusal);
  return outcome.result;
}

// Runs a job with the given test hooks, its request made here.
inline JobOutcome run_with_hooks(JobTestHooks hooks, std::stop_token stop = {}) {
  JobOptions options;
  options.request = make_job_request();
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
