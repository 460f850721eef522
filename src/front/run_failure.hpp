#pragma once

#include <string_view>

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

}  // namespace sorvane
