#include "cli/options.hpp"

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

#include "cli/exit_codes.hpp"
#include "front/version.hpp"

namespace sorvane::cli {
namespace {

constexpr const char* EXIT_STATUS_HELP =
    "Exit status:\n"
    "  0    status OK, every file filed (dry run: files would be filed)\n"
    "  1    status OK, some files failed or the history could not be written\n"
    "  2    usage error, run without --cli, or KELM_VERIFY / KELM_HASH names no choice\n"
    "  3    INGEST_FOLDERS_BLOCKED: 00_INGEST holds sub-folders\n"
    "  4    NOFILES: 00_INGEST is empty\n"
    "  5    the job failed (ERR_RUN_FAILED in 90_LOGS/system/error.log)\n"
    "  6    the runtime tree could not be created\n"
    "  7    another job is filing from this runtime tree; nothing was touched\n"
    "  8    the result could not be written to stdout\n"
    "  9    the batch does not fit on 10_PROCESSED's file system; nothing was touched\n"
    "  130  interrupted by SIGINT or SIGTERM\n"
    "--verify:\n"
    "  0    every recorded file matches its hash\n"
    "  10   a recorded file is missing\n"
    "  11   a file's hash differs from the recorded one\n"
    "  21   files are not in the history\n"
    "  30   no ascmhl history\n"
    "  31   a generation does not match its C4 in the chain\n"
    "  32   no chain file\n"
    "  33   a generation named in the chain is missing";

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
  app.footer(EXIT_STATUS_HELP);

  CliOptions options;
  std::string client;
  std::string project;
  std::string verify;
  app.add_flag("--cli", options.cli, "Confirm the run (required)");
  auto* client_option = app.add_option("--client", client, "Client tag (default: environment)");
  auto* project_option = app.add_option("--project", project, "Project tag (default: environment)");
  auto* dry_run_flag =
      app.add_flag("--dry-run", options.dry_run, "Scan and show what a run would do; file nothing");
  auto* verify_option =
      app.add_option("--verify", verify, "Check PROJECT_FOLDER against its ascmhl history")
          ->option_text("PROJECT_FOLDER");
  verify_option->excludes(dry_run_flag)->excludes(client_option)->excludes(project_option);
  app.add_flag("--json", options.json, "Print the result as one JSON object on stdout");

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& answered) {
    return app.exit(answered);
  } catch (const CLI::ParseError& failure) {
    if (!has_explicit_flag(argc, argv)) return CliOptions{};
    app.exit(failure);
    return exit_usage;
  }
  if (client_option->count() > 0) options.client = client;
  if (project_option->count() > 0) options.project = project;
  if (verify_option->count() > 0) options.verify = verify;
  return options;
}

}  // namespace sorvane::cli
