#pragma once

// Exit statuses of sorvane-cli. The launcher's --help lists them too.
namespace sorvane::cli {

enum ExitCode : int {
  exit_ok = 0,               // status "OK", no failed file (or a dry run that would file)
  exit_files_failed = 1,     // status "OK" with at least one failed file
  exit_usage = 2,            // bad arguments, run without --cli, or a bad KELM_VERIFY/KELM_HASH
  exit_folders_blocked = 3,  // status "INGEST_FOLDERS_BLOCKED"
  exit_no_files = 4,         // status "NOFILES"
  exit_run_failed = 5,       // a failure escaped the job (ERR_RUN_FAILED)
  exit_runtime_tree = 6,     // the runtime tree could not be created at start-up
  exit_job_running = 7,      // another job is filing from the same runtime tree
  exit_output_failed = 8,    // the result could not be written to stdout
  exit_no_room = 9,          // the batch does not fit on 10_PROCESSED's file system
  exit_interrupted = 130,    // SIGINT or SIGTERM stopped the job
};

}  // namespace sorvane::cli
