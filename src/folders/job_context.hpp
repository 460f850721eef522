#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "fileops/drive_watch.hpp"
#include "folders/file_in_hand.hpp"

namespace sorvane::detail {

// The module names of the job's log lines: the run itself, and the filing of
// its files.
inline constexpr std::string_view JOB_MODULE = "folders_module";
inline constexpr std::string_view ENGINE_MODULE = "folders_engine";

// One job's identity and where it logs, fixed before its first line.
struct JobContext {
  std::filesystem::path runtime_root;
  std::filesystem::path ingest_dir;
  std::string stamp;
  std::string exec_id;
  std::string job_filename;
  std::string error_filename;
  FileInHand* in_hand = nullptr;
  // The drives of the runtime tree and the project folders as the job found
  // them: checked before each file's writes and before the closing writes.
  const DriveWatch* drives = nullptr;
};

// Throws DriveGone when a drive of the job is gone.
inline void require_drives(const JobContext& job) {
  if (job.drives != nullptr) job.drives->require_present();
}

// Each line is written only while the job's drives are there (DriveGone).
void to_job_log(const JobContext& job, std::string_view level, std::string_view module,
                std::string_view message);

// The system log first, then the job log.
void to_both_logs(const JobContext& job, std::string_view message);

// The job's log files on the disk: its job log, its batch error log (if any)
// and the system log, so that a job that says it is done stays done after a
// power cut. Throws when one cannot be flushed.
void flush_job_logs(const JobContext& job);

// An ERROR line in the batch error log, with the job's identifiers after it.
void to_error_log(const JobContext& job, std::string_view module, std::string_view line,
                  std::string_view batch_hash);

}  // namespace sorvane::detail
