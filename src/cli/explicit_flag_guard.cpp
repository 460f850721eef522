/*
 * Handles a start without the confirmation flag: the refusal goes to stderr first, then into the
 * error report.
 */
#include "cli/explicit_flag_guard.hpp"

#include <iostream>

#include "cli/exit_codes.hpp"
#include "core/error_catalog.hpp"
#include "front/front_log.hpp"

namespace sorvane::cli {

std::string joined_arguments(int argc, const char* const* argv) {
  std::string joined;
  // Starts at 1 to skip the program name. Nothing is quoted: "--client" and "a b" join as
  // "--client a b".
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  return joined;
}

int refuse_without_explicit_flag(int argc, const char* const* argv) {
  std::cerr << get_error_box_title(CLI_FLAG_REQUIRED) << '\n'
            << get_error_ui_message(CLI_FLAG_REQUIRED) << '\n';
  try {
    write_error_report(
        CLI_FLAG_REQUIRED, "cli",
        get_error_log_message(CLI_FLAG_REQUIRED, {{"argv", joined_arguments(argc, argv)}}));
  } catch (...) {
    // Best effort: the refusal itself has been shown.
  }
  return exit_usage;
}

}  // namespace sorvane::cli
