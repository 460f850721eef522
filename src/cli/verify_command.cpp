/*
 * Checks one or more project folders against their recorded history and turns the outcomes into
 * text or JSON on stdout and one exit status. Each path is first confirmed to be a folder; then
 * each folder in turn is planned, verified with live progress, and reported. A single signal guard
 * spans the whole run, and its stop token reaches each verification. Progress, refusals and the
 * stop notice stay off stdout, which carries results alone.
 */
#include "cli/verify_command.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "cli/exit_codes.hpp"
#include "cli/job_result_output.hpp"
#include "cli/progress_line.hpp"
#include "cli/stop_on_signal.hpp"
#include "front/terminal_text.hpp"
#include "front/verify_text.hpp"
#include "front/version.hpp"
#include "mhl/path_encoding.hpp"

namespace sorvane::cli {
namespace {

nlohmann::json path_list(const std::vector<std::filesystem::path>& paths) {
  // Starting from an explicit array makes an empty list print as [], where a default-constructed
  // value would print as null.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& path : paths) list.push_back(mhl::readable_path(path));
  return list;
}

}  // namespace

nlohmann::json verify_json(const std::filesystem::path& project, const mhl::VerifyReport& report) {
  nlohmann::json failed = nlohmann::json::array();
  for (const mhl::FileFailure& failure : report.failed) {
    failed.push_back({{"path", mhl::readable_path(failure.path)},
                      {"expected", failure.expected},
                      {"found", failure.found}});
  }
  nlohmann::json folders = nlohmann::json::array();
  for (const mhl::FolderChange& change : report.changed_folders) {
    // An empty path is written as ".", so that the entry still names a folder.
    folders.push_back(
        {{"path", change.path.empty() ? std::string(".") : mhl::readable_path(change.path)},
         {"change", change.what}});
  }
  // "exit" here is this folder's own status; with several folders the enclosing object carries the
  // status of the whole run.
  nlohmann::json result = {
      {"project", mhl::readable_path(project)},
      {"exit", static_cast<int>(report.status)},
      {"result", report.result},
      {"verified", report.verified},
      {"failed", failed},
      {"missing", path_list(report.missing)},
      {"new", path_list(report.new_files)},
      {"history_problems", report.history_problems},
      {"changed_folders", folders},
  };
  if (!report.folders_not_checked.empty()) {
    result["folders_not_checked"] = report.folders_not_checked;
  }
  // "generation" is present either way: the written path, or null together with
  // "generation_not_written", so a reader can test one key.
  if (report.generation_written) {
    result["generation"] = mhl::readable_path(*report.generation_written);
  } else {
    result["generation"] = nullptr;
    result["generation_not_written"] = report.generation_not_written;
  }
  return result;
}

namespace {

// Runs over the whole list before any verification starts, so a bad last path costs no reading of
// the earlier folders. The error_code overload does not throw: a missing or unreachable path just
// counts as no folder. The first such path is the one named.
bool refuse_non_folders(const std::vector<std::string>& project_folders) {
  for (const std::string& folder : project_folders) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
      std::cerr << "sorvane-cli: --verify: " << terminal_safe(folder) << " is not a folder\n";
      return true;
    }
  }
  return false;
}

mhl::VerifyReport verify_folder(const std::filesystem::path& project, const std::stop_token& stop) {
  const mhl::VerificationPlan plan = mhl::plan_verification(project);
  // The file list is empty because each progress report names the next file itself, which the
  // callback hands on through the three-argument files().
  ProgressLine progress = ProgressLine::on_terminal({}, ByteSource::reports);
  mhl::VerifyOptions options;
  options.tool_version = std::string(APP_VERSION_LABEL);
  // The callback holds a reference to progress, so options must not outlive this function's
  // locals.
  options.on_progress = [&](const mhl::VerifyProgress& done) {
    progress.bytes(done.bytes_done, done.bytes_total);
    progress.files(done.files_done, done.files_total, done.next_file);
  };
  mhl::VerifyReport report = mhl::run_verification(plan, options, stop);
  // Ends the progress line before the caller prints, so the result does not land on the same
  // terminal row.
  progress.finish();
  return report;
}

// The verdict is worth more than the news that it could not be printed; only
// "all match" is not a verdict a reader of nothing may take.
int printed_status(int status) {
  // Output may still sit in the stream's buffer, so a failed write can stay hidden until this
  // flush. The stream keeps its failed state, so a failure while printing an earlier folder is
  // seen here too.
  std::cout << std::flush;
  if (std::cout) return status;
  std::cerr << "sorvane-cli: --verify: cannot write the result to stdout: " << std::strerror(errno)
            << '\n';
  return status == 0 ? exit_output_failed : status;
}

}  // namespace

int run_verify_command(const std::string& project_folder, bool json) {
  // The one-element list leaves several false below, so no closing line or enclosing JSON object
  // is added.
  return run_verify_command(std::vector<std::string>{project_folder}, json);
}

int run_verify_command(const std::vector<std::string>& project_folders, bool json) {
  if (refuse_non_folders(project_folders)) return exit_usage;
  const bool several = project_folders.size() > 1;
  // Lives outside the loop so that a signal arriving between two folders is kept: the next
  // verification then receives a token already asked to stop.
  const StopOnSignal stop;
  int status = 0;
  nlohmann::json entries = nlohmann::json::array();
  for (std::size_t i = 0; i < project_folders.size(); ++i) {
    const std::filesystem::path project = project_folders[i];
    const mhl::VerifyReport report = verify_folder(project, stop.token());
    // Tested before the status and the output, so an interrupted folder gives neither a summary
    // nor a JSON entry, and exit_interrupted wins over a mismatch found earlier.
    if (report.stopped) {
      std::cerr << "sorvane-cli: " << (several ? terminal_safe(project.string()) + ": " : "")
                << verify_stopped_line(report) << '\n';
      std::cout << std::flush;
      return exit_interrupted;
    }
    // Keeps the first non-zero status: folders ending with 0, 2 and 1 give 2.
    if (status == 0) status = static_cast<int>(report.status);
    if (json) {
      if (several) {
        // Entries are collected rather than printed, so that stdout receives one JSON object for
        // the whole run.
        entries.push_back(verify_json(project, report));
      } else {
        std::cout << json_line(verify_json(project, report));
      }
    } else {
      // Flushed for each folder, so its outcome can be read while the next, possibly long,
      // verification runs.
      std::cout << (i > 0 ? "\n" : "") << verify_summary(project, report) << std::flush;
    }
  }
  if (several) {
    if (json) {
      std::cout << json_line({{"exit", status}, {"folders", entries}});
    } else {
      std::cout << "\nall folders: " << status << " ("
                << (status == 0 ? "every folder matches its history"
                                : "the first folder that does not match gives the status")
                << ")\n";
    }
  }
  return printed_status(status);
}

}  // namespace sorvane::cli
