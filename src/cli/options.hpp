#pragma once

#include <optional>
#include <string>
#include <variant>

namespace sorvane::cli {

struct CliOptions {
  bool cli = false;  // the explicit confirmation flag
  std::optional<std::string> client;
  std::optional<std::string> project;
  bool dry_run = false;
  bool json = false;
  std::optional<std::string> verify;  // --verify PROJECT_FOLDER
};

// The options to act on, or the exit status of a parse that already answered
// (--help, --version: 0) or failed (usage printed on stderr: exit_usage). A bad
// command line that lacks "--cli" yields options with cli unset, so the launcher
// refuses it as a run without confirmation.
std::variant<CliOptions, int> parse_options(int argc, const char* const* argv);

}  // namespace sorvane::cli
