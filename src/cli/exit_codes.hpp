#pragma once

#include <array>
#include <string_view>

#include "mhl/verify.hpp"

// Exit statuses of sorvane-cli, and what each means: the launcher's --help lists
// them from the tables below.
namespace sorvane::cli {

enum ExitCode : int {
  exit_ok = 0,                 // status "OK", no failed file (or a dry run that would file)
  exit_files_failed = 1,       // status "OK" with at least one failed file
  exit_usage = 2,              // bad arguments, run without --cli, or a bad KELM_VERIFY/KELM_HASH
  exit_folders_blocked = 3,    // status "INGEST_FOLDERS_BLOCKED"
  exit_no_files = 4,           // status "NOFILES"
  exit_run_failed = 5,         // a failure escaped the job (ERR_RUN_FAILED)
  exit_runtime_tree = 6,       // the runtime tree could not be created at start-up
  exit_job_running = 7,        // another job is filing from the same runtime tree
  exit_output_failed = 8,      // the result could not be written to stdout
  exit_no_room = 9,            // the batch does not fit on 10_PROCESSED's file system
  exit_ingest_read_only = 10,  // the files of 00_INGEST cannot be moved out of it
  exit_mirror_refused = 11,    // a mirror folder is missing, read-only or full
  exit_interrupted = 130,      // SIGINT or SIGTERM stopped the job or the verification
};

struct ExitStatusMeaning {
  int status;
  std::string_view meaning;
};

inline constexpr std::array<ExitStatusMeaning, 13> RUN_EXIT_STATUSES = {{
    {exit_ok, "status OK, every file filed (dry run: files would be filed)"},
    {exit_files_failed, "status OK, some files failed or the history could not be written"},
    {exit_usage, "usage error, run without --cli, or KELM_VERIFY / KELM_HASH names no choice"},
    {exit_folders_blocked, "INGEST_FOLDERS_BLOCKED: 00_INGEST holds sub-folders"},
    {exit_no_files, "NOFILES: 00_INGEST is empty"},
    {exit_run_failed,
     "the job failed (ERR_RUN_FAILED in 90_LOGS/system/error.log, or a drive gone mid-job)"},
    {exit_runtime_tree, "the runtime tree could not be created"},
    {exit_job_running, "another job is filing from this runtime tree; nothing was touched"},
    {exit_output_failed, "the result could not be written to stdout"},
    {exit_no_room, "the batch does not fit on 10_PROCESSED's file system; nothing was touched"},
    {exit_ingest_read_only, "00_INGEST cannot be written (read-only); nothing was touched"},
    {exit_mirror_refused,
     "a mirror folder is missing, cannot be written or has no room; nothing was touched"},
    {exit_interrupted, "interrupted by SIGINT or SIGTERM"},
}};

// --verify exits with the verification's status, or 130 when a signal stopped it.
inline constexpr std::array<ExitStatusMeaning, 9> VERIFY_EXIT_STATUSES = {{
    {static_cast<int>(mhl::VerifyStatus::all_match), "every recorded file matches its hash"},
    {static_cast<int>(mhl::VerifyStatus::files_missing), "a recorded file is missing"},
    {static_cast<int>(mhl::VerifyStatus::hash_mismatch),
     "a file's hash differs from the recorded one"},
    {static_cast<int>(mhl::VerifyStatus::files_not_in_history), "files are not in the history"},
    {static_cast<int>(mhl::VerifyStatus::no_history), "no ascmhl history"},
    {static_cast<int>(mhl::VerifyStatus::generation_mismatch),
     "a generation does not match its C4 in the chain"},
    {static_cast<int>(mhl::VerifyStatus::no_chain), "no chain file"},
    {static_cast<int>(mhl::VerifyStatus::generation_missing),
     "a generation named in the chain is missing"},
    {exit_interrupted, "stopped by SIGINT or SIGTERM; nothing was added to the history"},
}};

}  // namespace sorvane::cli
