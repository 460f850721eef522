/*
 * Turns the command line into CliOptions by way of CLI11, or into an exit status when help or
 * version text was the answer or the arguments are refused. The parser fills the flags directly
 * and the valued options through locals, which are copied over only after a successful parse. The
 * help footer is generated from the exit status tables, so a status added there shows up in
 * --help.
 */
#include "cli/options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

#include "cli/exit_codes.hpp"
#include "front/version.hpp"

namespace sorvane::cli {
namespace {

// One line a status: the status padded to five columns, then its meaning.
void list_statuses(std::string& help, std::span<const ExitStatusMeaning> statuses) {
  for (const ExitStatusMeaning& entry : statuses) {
    const std::string status = std::to_string(entry.status);
    // "0" gets four blanks and "130" gets two. Capping the length at 4 leaves at least one blank
    // and keeps the unsigned subtraction from wrapping.
    help += "\n  " + status + std::string(5 - std::min<std::size_t>(status.size(), 4), ' ');
    help += entry.meaning;
  }
}

std::string exit_status_help() {
  std::string help =
      "Environment:\n  KELM_MIRRORS  mirror folders, separated by ':' as PATH is; each gets "
      "MIRROR/{project folder}/\n                with the category folders, logs/ and ascmhl/ "
      "(--mirror replaces it)\n\nExit status:";
  list_statuses(help, RUN_EXIT_STATUSES);
  help += "\n--verify:";
  list_statuses(help, VERIFY_EXIT_STATUSES);
  return help;
}

// Reads the raw arguments, because a parse that failed may not have set options.cli. Only the
// exact word "--cli" counts.
bool has_explicit_flag(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--cli") return true;
  }
  return false;
}

}  // namespace

std::variant<CliOptions, int> parse_options(int argc, const char* const* argv) {
  CLI::App app("Files the batch waiting in 00_INGEST once, without the window.", "sorvane-cli");
  app.set_version_flag("--version", std::string(APP_VERSION_LABEL));
  app.footer(exit_status_help());

  CliOptions options;
  // The parser keeps references to these locals, so they must outlive app.parse.
  std::string client;
  std::string project;
  std::vector<std::string> verify;
  std::vector<std::string> mirrors;
  app.add_flag("--cli", options.cli, "Confirm the run (required)");
  auto* client_option = app.add_option("--client", client, "Client tag (default: environment)");
  auto* project_option = app.add_option("--project", project, "Project tag (default: environment)");
  auto* dry_run_flag =
      app.add_flag("--dry-run", options.dry_run, "Scan and show what a run would do; file nothing");
  auto* verify_option =
      app.add_option("--verify", verify,
                     "Check each PROJECT_FOLDER (a project folder and its mirrors' copies) "
                     "against its ascmhl history; the exit status is the first non-zero one "
                     "in the order given")
          ->option_text("PROJECT_FOLDER...")
          ->expected(1, -1);
  // A vector option would otherwise swallow the words that follow it; without extra arguments each
  // --mirror takes one DIR.
  auto* mirror_option =
      app.add_option("--mirror", mirrors,
                     "File the batch to DIR as well, as DIR/{project folder}/ (repeatable; "
                     "replaces KELM_MIRRORS, a ':'-separated list, for this run)")
          ->option_text("DIR")
          ->allow_extra_args(false);
  // excludes returns the option it was called on, so the whole chain applies to --verify. A
  // forbidden pair surfaces as a ParseError.
  verify_option->excludes(dry_run_flag)->excludes(client_option)->excludes(project_option);
  verify_option->excludes(mirror_option);
  app.add_flag("--json", options.json, "Print the result as one JSON object on stdout");

  try {
    // Help and version requests are thrown as CLI::Success, which derives from CLI::ParseError, so
    // its handler has to come first.
    app.parse(argc, argv);
  } catch (const CLI::Success& answered) {
    return app.exit(answered);
  } catch (const CLI::ParseError& failure) {
    if (!has_explicit_flag(argc, argv)) return CliOptions{};
    // Called for the message it prints; the library's own code is dropped in favour of exit_usage.
    app.exit(failure);
    return exit_usage;
  }
  // count() separates an option that was left out from one given an empty value.
  if (client_option->count() > 0) options.client = client;
  if (project_option->count() > 0) options.project = project;
  if (verify_option->count() > 0) options.verify = verify;
  if (mirror_option->count() > 0) {
    // An empty DIR is refused: it would silently mean the working folder.
    options.mirrors.emplace();
    for (const std::string& mirror : mirrors) {
      if (mirror.empty()) {
        std::cerr << "sorvane-cli: --mirror: the folder name is empty\n";
        return exit_usage;
      }
      // Resolved against the working folder: "backup" given in /data becomes /data/backup.
      options.mirrors->push_back(std::filesystem::absolute(mirror));
    }
  }
  return options;
}

}  // namespace sorvane::cli
