#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "folders/job_status.hpp"
#include "folders/scan.hpp"

namespace sorvane::cli {

// What a run started now would do, from one scan: files would be filed into
// project_folder ("READY"), or the status of the job that would file nothing
// (folders names the sub-folders that block).
struct DryRunReport {
  std::optional<JobStatus> refused;
  std::size_t files = 0;
  std::uint64_t bytes = 0;
  std::string project_folder;
  std::vector<std::string> folders;
  // The mirror folders the batch would be filed to as well, as the run would
  // take them (--mirror, else KELM_MIRRORS); each would get
  // {mirror}/{project_folder}/.
  std::vector<std::filesystem::path> mirrors;
};

// The project folder name a job started now would use, from the job module's
// tags and the folder stamp. Throws ProjectFolderNameRefused where the job would.
std::string job_folder_preview();

// Throws ProjectFolderNameRefused for a batch of files whose tags the job would
// refuse; the launcher reports it as it reports the run's own failure.
DryRunReport dry_run_report(const ScanResult& scan,
                            std::vector<std::filesystem::path> mirrors = {});

// "READY", or the refused job's status word.
std::string_view dry_run_status(const DryRunReport& report);

// {"dry_run":true,"status":...} with files, bytes and project_folder when READY
// (and "mirrors": [{"mirror", "project_root"}] when mirrors are set), files 0
// when NOFILES, and the folder names when blocked.
nlohmann::json dry_run_json(const DryRunReport& report);
std::string dry_run_summary(const DryRunReport& report);
int exit_status_of(const DryRunReport& report);

}  // namespace sorvane::cli
