#include "cli/verify_command.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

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
    folders.push_back(
        {{"path", change.path.empty() ? std::string(".") : mhl::readable_path(change.path)},
         {"change", change.what}});
  }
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
  if (report.generation_written) {
    result["generation"] = mhl::readable_path(*report.generation_written);
  } else {
    result["generation"] = nullptr;
    result["generation_not_written"] = report.generation_not_written;
  }
  return result;
}

int run_verify_command(const std::string& project_folder, bool json) {
  const std::filesystem::path project = project_folder;
  std::error_code error;
  if (!std::filesystem::is_directory(project, error)) {
    std::cerr << "sorvane-cli: --verify: " << terminal_safe(project_folder) << " is not a folder\n";
    return exit_usage;
  }
  const StopOnSignal stop;
  const mhl::VerificationPlan plan = mhl::plan_verification(project);
  ProgressLine progress = ProgressLine::on_terminal({}, ByteSource::reports);

  mhl::VerifyOptions options;
  options.tool_version = std::string(APP_VERSION_LABEL);
  options.on_progress = [&](const mhl::VerifyProgress& done) {
    progress.bytes(done.bytes_done, done.bytes_total);
    progress.files(done.files_done, done.files_total, done.next_file);
  };
  const mhl::VerifyReport report = mhl::run_verification(plan, options, stop.token());
  progress.finish();
  if (report.stopped) {
    std::cerr << "sorvane-cli: " << verify_stopped_line(report) << '\n';
    return exit_interrupted;
  }
  std::cout << (json ? json_line(verify_json(project, report)) : verify_summary(project, report))
            << std::flush;
  const int status = static_cast<int>(report.status);
  if (std::cout) return status;
  // The verdict is worth more than the news that it could not be printed; only
  // "all match" is not a verdict a reader of nothing may take.
  std::cerr << "sorvane-cli: --verify: cannot write the result to stdout: " << std::strerror(errno)
            << '\n';
  return status == 0 ? exit_output_failed : status;
}

}  // namespace sorvane::cli
