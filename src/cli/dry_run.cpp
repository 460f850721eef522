/*
 * Condenses one scan into a DryRunReport and renders it as JSON, as text and as an exit status.
 * dry_run_report settles the verdict once: either refused is set and the batch fields keep their
 * defaults, or files, bytes and project_folder are filled in. The renderers take their branch from
 * refused, so the three forms agree on the same report.
 */
#include "cli/dry_run.hpp"

#include <system_error>
#include <utility>

#include "cli/exit_codes.hpp"
#include "core/time_stamps.hpp"
#include "folders/job_settings.hpp"
#include "folders/project_folder_name.hpp"
#include "front/tags.hpp"
#include "front/terminal_text.hpp"

namespace sorvane::cli {
namespace {

// A file whose size cannot be read, for instance because it vanished after the scan, adds nothing
// instead of throwing. The sum can therefore be lower than the batch while that file still counts
// in report.files.
std::uint64_t total_bytes(const FileList& files) {
  std::uint64_t total = 0;
  for (const auto& file : files) {
    std::error_code unreadable;
    const auto size = std::filesystem::file_size(file, unreadable);
    if (!unreadable) total += size;
  }
  return total;
}

}  // namespace

std::string job_folder_preview() {
  const auto [client, project] = job_settings().tags();
  return project_folder_name(client, project, folder_stamp());
}

DryRunReport dry_run_report(const ScanResult& scan, std::vector<std::filesystem::path> mirrors) {
  DryRunReport report;
  report.mirrors = std::move(mirrors);
  // Tested before emptiness, so a blocked scan names its folders even when it holds no files.
  if (scan.blocked) {
    report.refused = JobStatus::ingest_folders_blocked;
    for (const auto& folder : scan.folders) report.folders.push_back(folder.filename().string());
    return report;
  }
  if (scan.files.empty()) {
    report.refused = JobStatus::nofiles;
    return report;
  }
  report.files = scan.files.size();
  report.bytes = total_bytes(scan.files);
  report.project_folder = job_folder_preview();
  return report;
}

std::string_view dry_run_status(const DryRunReport& report) {
  return report.refused ? status_word(*report.refused) : "READY";
}

nlohmann::json dry_run_json(const DryRunReport& report) {
  nlohmann::json json = {{"dry_run", true}, {"status", dry_run_status(report)}};
  if (!report.refused) {
    json["files"] = report.files;
    json["bytes"] = report.bytes;
    json["project_folder"] = report.project_folder;
    if (!report.mirrors.empty()) {
      nlohmann::json mirrors = nlohmann::json::array();
      for (const auto& mirror : report.mirrors) {
        // For a mirror /mnt/b and a project folder X, project_root is /mnt/b/X.
        mirrors.push_back({{"mirror", mirror.string()},
                           {"project_root", (mirror / report.project_folder).string()}});
      }
      json["mirrors"] = std::move(mirrors);
    }
  } else if (report.refused == JobStatus::nofiles) {
    json["files"] = 0;
  } else {
    json["folders"] = report.folders;
  }
  return json;
}

std::string dry_run_summary(const DryRunReport& report) {
  std::string text =
      "dry run: nothing was filed\nstatus: " + std::string(dry_run_status(report)) + "\n";
  if (!report.refused) {
    text += "files: " + std::to_string(report.files) + "\nbytes: " + std::to_string(report.bytes) +
            "\nproject folder: " + report.project_folder + "\n";
    for (const auto& mirror : report.mirrors) {
      text += "mirror: " + terminal_safe((mirror / report.project_folder).string()) + "\n";
    }
  } else if (!report.folders.empty()) {
    text += "folders: " + terminal_safe(folder_name_list(report.folders)) + "\n";
  }
  return text;
}

int exit_status_of(const DryRunReport& report) {
  // An unset refused compares unequal to both statuses, so a READY report falls through to
  // exit_ok.
  if (report.refused == JobStatus::ingest_folders_blocked) return exit_folders_blocked;
  if (report.refused == JobStatus::nofiles) return exit_no_files;
  return exit_ok;
}

}  // namespace sorvane::cli
