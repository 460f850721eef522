#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "folders/job_outcome.hpp"

// A run whose failure escaped the job, reported in one shape whichever front end
// ran it.
namespace sorvane {

inline constexpr std::string_view RUN_FAILED_CODE = "ERR_RUN_FAILED";
// The fixed English title of the window's box and of the launcher's message.
inline constexpr std::string_view RUN_FAILED_TITLE = "ERR_RUN_FAILED - Processing failed";
// The window's box says where to look, in fixed English too.
inline constexpr std::string_view RUN_FAILED_MESSAGE =
    "An unexpected error occurred during processing. Check 90_LOGS/system/error.log for "
    "details.";

// Appends "ERR_RUN_FAILED exception=<description>" to error.log under the window's
// module name "ui_controller", so error.log has one shape for it. Throws like
// write_error_report.
void write_run_failure_report(std::string_view description);

// Whether a drive of the job went away mid-job (DriveGone): then nothing is
// written to the runtime tree, which may lie on it, and the texts name the drive.
bool is_drive_gone(const std::exception_ptr& failure);

// The message of a DriveGone failure: "the drive <source> mounted at <folder> is
// gone; ...". Empty for any other.
std::string drive_gone_message(const std::exception_ptr& failure);

// Whether the outcome is a failure to report in error.log: one that escaped the
// job, unless a drive is gone.
bool writes_run_failure_report(const JobOutcome& outcome);

}  // namespace sorvane
