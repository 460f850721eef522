/*
 * Follows mirror folders from the command line to what the user sees, at three levels: parsing
 * called directly, the JSON, text and exit status made from a result built by hand, and whole runs
 * of the program. One rule links them: --mirror replaces the KELM_MIRRORS list instead of adding
 * to it, so parsing must keep "not given" apart from a list. The tests that run batches share a
 * fixture that puts one file in ingest.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/exit_codes.hpp"
#include "cli/job_result_output.hpp"
#include "cli/options.hpp"
#include "cli_runner.hpp"
#include "support/file_tree.hpp"
#include "support/temp_dir.hpp"

namespace sorvane::testing_support {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Gives back the parsed options, or the exit status when parsing ends the program itself. The
// program name goes in first, since parsing starts after argv[0]. The pointers in argv refer to
// the strings in args, so args must not be changed once the loop has run.
std::variant<cli::CliOptions, int> parse(std::vector<std::string> args) {
  args.insert(args.begin(), "sorvane-cli");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return cli::parse_options(static_cast<int>(argv.size()), argv.data());
}

TEST(MirrorOptions, ParseAsTheRunAndTheCheckTakeThem) {
  const std::filesystem::path here = std::filesystem::current_path();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<Paths> mirrors;  // absent: the variable stands
    std::vector<std::string> verify;
    // Zero, the default, means that options are expected, so this table cannot hold a case in
    // which parsing ends with status 0.
    int usage = 0;  // the parse's exit status when it answers itself
  };
  // Rows with a usage status leave mirrors and verify as {} because the loop goes on to the next
  // case before it reads them. The relative path is expected under the working directory taken
  // above, so that must not change during the test.
  const Case cases[] = {
      {"none", {"--cli"}, std::nullopt, {}},
      {"repeated, in order, made absolute",
       {"--cli", "--mirror", "/m/b", "--mirror", "rel/a"},
       Paths{"/m/b", here / "rel/a"},
       {}},
      {"one folder per --mirror", {"--cli", "--mirror", "/m/a", "/m/b"}, {}, {}, cli::exit_usage},
      {"an empty folder", {"--cli", "--mirror", ""}, {}, {}, cli::exit_usage},
      {"without its folder", {"--cli", "--mirror"}, {}, {}, cli::exit_usage},
      {"one folder to check", {"--cli", "--verify", "/p/A"}, std::nullopt, {"/p/A"}},
      {"several folders to check",
       {"--cli", "--verify", "/p/A", "/m/A", "--json"},
       std::nullopt,
       {"/p/A", "/m/A"}},
      {"a check takes no mirror",
       {"--cli", "--verify", "/p/A", "--mirror", "/m"},
       {},
       {},
       cli::exit_usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse(c.args);
    if (c.usage != 0) {
      ASSERT_TRUE(std::holds_alternative<int>(parsed));
      EXPECT_EQ(std::get<int>(parsed), c.usage);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<cli::CliOptions>(parsed));
    const cli::CliOptions& options = std::get<cli::CliOptions>(parsed);
    // An absent optional equals only another absent one: an empty list in place of "not given"
    // fails here, as it would hide the variable's mirrors.
    EXPECT_EQ(options.mirrors, c.mirrors);
    EXPECT_EQ(options.verify, c.verify);
  }
}

TEST(MirrorOptions, HelpListsTheOptionTheVariableAndTheExitStatus) {
  const ProcessResult help = run_process(cli_command({"--help"}), child_environment({}));
  EXPECT_EQ(help.exit_code, 0);
  for (const char* part :
       {"--mirror DIR", "KELM_MIRRORS", "\n  11   a mirror folder", "PROJECT_FOLDER..."}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
  }
}

// A result with two mirrors, the second of which has no history.
JobResult result_with_mirrors() {
  JobResult result;
  result.ok = 1;
  // With no failed file, the mirrors alone can move the exit status away from success in the test
  // that uses this result. The paths are plain text; nothing is created at them.
  result.fail = 0;
  result.exec_id = "0123456789";
  result.project_root = "/r/10_PROCESSED/A_B_240501_1403";
  result.job_log = "/r/90_LOGS/jobs/JOB_1.log";
  result.manifest = "/r/10_PROCESSED/A_B_240501_1403/ascmhl/0001_A_B_240501_1403_x.mhl";
  // The values go by position: mirror folder, its copy of the project folder, manifest, history
  // error, report, and a last one unset in both. A manifest and a history error take each other's
  // place here.
  result.mirrors = {
      {"/m1", "/m1/A_B_240501_1403", "/m1/A_B_240501_1403/ascmhl/0001_A_B_240501_1403_x.mhl",
       std::nullopt, "/m1/A_B_240501_1403/logs/REPORT_1.html", std::nullopt},
      {"/m2", "/m2/A_B_240501_1403", std::nullopt, "/m2/A_B_240501_1403/ascmhl: No space left",
       std::nullopt, std::nullopt},
  };
  return result;
}

TEST(MirrorResultOutput, JsonAndTextNameEachMirrorsFolderAndHistory) {
  JobResult result = result_with_mirrors();
  const nlohmann::json json = cli::job_result_json(result);
  // The arrays must match in order and in keys. A value that is not set leaves its key out instead
  // of giving null, so /m1 has no history_error and /m2 has neither manifest nor report.
  EXPECT_EQ(json["mirrors"], nlohmann::json::parse(R"([
      {"mirror": "/m1", "project_root": "/m1/A_B_240501_1403",
       "manifest": "/m1/A_B_240501_1403/ascmhl/0001_A_B_240501_1403_x.mhl",
       "report": "/m1/A_B_240501_1403/logs/REPORT_1.html"},
      {"mirror": "/m2", "project_root": "/m2/A_B_240501_1403",
       "history_error": "/m2/A_B_240501_1403/ascmhl: No space left"}])"));
  const std::string text = cli::human_summary(result);
  EXPECT_NE(text.find("history: /r/10_PROCESSED/A_B_240501_1403/ascmhl/0001_A_B_240501_1403_x.mhl\n"
                      "mirror: /m1/A_B_240501_1403\n"
                      "mirror history: /m1/A_B_240501_1403/ascmhl/0001_A_B_240501_1403_x.mhl\n"
                      "mirror: /m2/A_B_240501_1403\n"
                      "mirror history not written: /m2/A_B_240501_1403/ascmhl: No space left\n"),
            std::string::npos)
      << text;

  // A mirror without its history is a batch partly failed, as the project
  // folder's own would be; without mirrors no key and no line is added.
  EXPECT_EQ(cli::exit_status_of(JobOutcome{result, {}, {}}), cli::exit_files_failed);
  // Drops /m2, the mirror without a history, which works only while it stays last in the list. The
  // same result then counts as a success.
  result.mirrors.pop_back();
  EXPECT_EQ(cli::exit_status_of(JobOutcome{result, {}, {}}), cli::exit_ok);
  result.mirrors.clear();
  EXPECT_FALSE(cli::job_result_json(result).contains("mirrors"));
  EXPECT_EQ(cli::human_summary(result).find("mirror"), std::string::npos);
  // Here the outcome carries a refused mirror and no filled-in result. The plain number ties the
  // status to the 11 that the help text lists.
  EXPECT_EQ(
      cli::exit_status_of(JobOutcome{{}, MirrorRefused{"/m", MirrorProblem::missing, 0, {}}, {}}),
      11);
}

class MirrorDryRun : public ::testing::Test {
 protected:
  // Without a file in ingest a real run would end as an empty batch before the mirrors could be
  // checked.
  void SetUp() override { write_file(runtime.ingest() / "A001.MOV", "abc"); }

  // Runs the program with --dry-run and keeps the whole process result in last. The JSON is parsed
  // only when "--json" is the final argument; anywhere else in the list the caller gets a null
  // value. A test that passes variables adds them after the runtime setting.
  nlohmann::json dry_run(std::initializer_list<std::string> args,
                         const std::vector<std::string>& variables = {}) {
    std::vector<std::string> environment =
        child_environment({"KELM_RUNTIME=" + runtime.root().string()});
    environment.insert(environment.end(), variables.begin(), variables.end());
    std::vector<std::string> argv = {SORVANE_CLI_PATH, "--cli", "--dry-run"};
    argv.insert(argv.end(), args);
    last = run_process(argv, environment);
    // EXPECT and not ASSERT, because GoogleTest's fatal checks return without a value and so do
    // not compile in a function that returns one. The same holds for the lambda in the next test.
    EXPECT_EQ(last.exit_code, 0) << last.err;
    return args.size() > 0 && *(args.end() - 1) == "--json" ? parse_json_output(last)
                                                            : nlohmann::json();
  }

  TempRuntime runtime;
  // Each dry_run call overwrites this, so a test must look at it before making the next call.
  ProcessResult last;
};

TEST_F(MirrorDryRun, NamesEachMirrorsCopyOfTheProjectFolderAndMirrorReplacesTheVariable) {
  const auto mirrors_of = [](const nlohmann::json& json) {
    std::vector<std::string> found;
    const std::string folder = json["project_folder"];
    // The default array lets output without a "mirrors" key pass through as an empty list.
    for (const auto& entry : json.value("mirrors", nlohmann::json::array())) {
      EXPECT_EQ(entry["project_root"], entry["mirror"].get<std::string>() + "/" + folder);
      found.push_back(entry["mirror"]);
    }
    return found;
  };
  EXPECT_FALSE(dry_run({"--json"}).contains("mirrors"));
  // The empty entry between the two colons is skipped, so three parts give two mirrors. The test
  // does not create these folders, and the dry run still has to exit with 0.
  EXPECT_EQ(mirrors_of(dry_run({"--json"}, {"KELM_MIRRORS=/m/a::/m/b"})),
            (std::vector<std::string>{"/m/a", "/m/b"}));
  EXPECT_EQ(mirrors_of(dry_run({"--mirror", "/m/c", "--json"}, {"KELM_MIRRORS=/m/a:/m/b"})),
            std::vector<std::string>{"/m/c"});

  dry_run({"--mirror", "/m/c", "--mirror", "/m/d"});
  // The leading line break ties the label to the start of a line; the project folder's name after
  // the last slash is left open.
  EXPECT_NE(last.out.find("\nmirror: /m/c/"), std::string::npos) << last.out;
  EXPECT_NE(last.out.find("\nmirror: /m/d/"), std::string::npos) << last.out;
}

// A run with --mirror: the variable's mirror is not used, the batch is filed to
// the one given, --json and the summary name its copy and history, and a
// mirror that is missing is refused with its own status before anything moves.
TEST_F(MirrorDryRun, MirrorReplacesTheVariableForARunAndAMissingOneIsRefused) {
  TempDir drives;
  const std::filesystem::path given = drives / "given";
  const std::filesystem::path variable = drives / "variable";
  std::filesystem::create_directories(given);
  std::filesystem::create_directories(variable);
  // All three runs below use this environment. The variable's folder exists and could take a copy,
  // so finding it empty after the filing shows that --mirror took its place.
  std::vector<std::string> environment = child_environment(
      {"KELM_RUNTIME=" + runtime.root().string(), "KELM_MIRRORS=" + variable.string()});

  const ProcessResult missing =
      run_process({SORVANE_CLI_PATH, "--cli", "--mirror", (drives / "gone").string()}, environment);
  EXPECT_EQ(missing.exit_code, 11) << missing.out << missing.err;
  EXPECT_NE(missing.err.find((drives / "gone").string() + ": "), std::string::npos) << missing.err;
  // The next run files this same batch, so the refused one must leave the file where it was.
  EXPECT_TRUE(std::filesystem::exists(runtime.ingest() / "A001.MOV"));
  EXPECT_TRUE(std::filesystem::is_empty(runtime.processed()));

  const ProcessResult filed =
      run_process({SORVANE_CLI_PATH, "--cli", "--json", "--mirror", given.string()}, environment);
  ASSERT_EQ(filed.exit_code, 0) << filed.out << filed.err;
  const nlohmann::json json = parse_json_output(filed);
  const std::string folder =
      std::filesystem::path(json["project_root"].get<std::string>()).filename().string();
  ASSERT_EQ(json["mirrors"].size(), 1u) << json;
  EXPECT_EQ(json["mirrors"][0]["mirror"], given.string());
  EXPECT_EQ(json["mirrors"][0]["project_root"], (given / folder).string());
  EXPECT_TRUE(std::filesystem::is_regular_file(json["mirrors"][0]["manifest"].get<std::string>()));
  EXPECT_EQ(read_file(given / folder / "_VIDEOS/A001.MOV"), "abc");
  EXPECT_TRUE(std::filesystem::is_empty(variable));

  // Both destinations check out in one --verify.
  const ProcessResult verified =
      run_process({SORVANE_CLI_PATH, "--cli", "--verify", json["project_root"].get<std::string>(),
                   (given / folder).string()},
                  environment);
  EXPECT_EQ(verified.exit_code, 0) << verified.out << verified.err;
}

}  // namespace
}  // namespace sorvane::testing_support
