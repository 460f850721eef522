#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sorvane::cli {

struct CliOptions {
  bool cli = false;  // the explicit confirmation flag
  std::optional<std::string> client;
  std::optional<std::string> project;
  bool dry_run = false;
  bool json = false;
  // --verify PROJECT_FOLDER...: the folders to check, in the order given; empty
  // when the run files a batch.
  std::vector<std::string> verify;
  // --mirror DIR, repeatable: replaces KELM_MIRRORS for this run; absent when
  // not given, so the variable stands. Each made absolute, in the order given.
  std::optional<std::vector<std::filesystem::path>> mirrors;
};

// The options to act on, or the exit status of a parse that already answered
// (--help, --version: 0) or failed (usage printed on stderr: exit_usage). A bad
// command line that lacks "--cli" yields options with cli unset, so the launcher
// refuses it as a run without confirmation.
std::variant<CliOptions, int> parse_options(int argc, const char* const* argv);

}  // namespace sorvane::cli
