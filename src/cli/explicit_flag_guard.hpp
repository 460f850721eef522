#pragma once

#include <string>

namespace sorvane::cli {

inline constexpr const char* CLI_FLAG_REQUIRED = "ERR_CLI_REQUIRES_EXPLICIT_FLAG";

// The arguments after the program name, joined with one blank.
std::string joined_arguments(int argc, const char* const* argv);

// Refuses a run that lacks --cli: prints the code with its catalogue title and
// message on stderr, appends an error report, and returns exit_usage. A report
// that cannot be written (no runtime tree) does not change the outcome.
int refuse_without_explicit_flag(int argc, const char* const* argv);

}  // namespace sorvane::cli
