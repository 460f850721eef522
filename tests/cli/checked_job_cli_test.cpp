/*
 * Launches sorvane-cli on temporary runtimes and checks how a job and its ascmhl history show up
 * in the exit code, the JSON, stderr and the files on disk. The tests that file something write
 * their input under ingest() first, run the job, then take project_root from the JSON to find the
 * folder it used. They cover a history that verifies, a hash name that is refused, history turned
 * off, and a history that cannot be written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_runner.hpp"
#include "core/time_stamps.hpp"
#include "support/temp_dir.hpp"
#include "support/temp_runtime.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;

// Like run_cli, but takes one more NAME=value entry for the child's environment and no command
// prefix, so a test changes a single setting.
ProcessResult run_cli_with(const fs::path& runtime, const std::string& variable,
                           std::initializer_list<std::string> args) {
  return run_process(cli_command(args),
                     child_environment({"KELM_RUNTIME=" + runtime.string(), variable}));
}

// The history a job leaves verifies as it is: every file recorded, none new.
TEST(CheckedJobCli, JsonNamesTheGenerationAndTheHistoryVerifies) {
  TempRuntime runtime;
  testing_support::write_file(runtime.ingest() / "A001.MOV", "video");
  testing_support::write_file(runtime.ingest() / "notes.txt", "text");

  const ProcessResult result = run_cli(runtime.root(), {"--cli", "--json"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const nlohmann::json json = parse_json_output(result);
  // Must stop the test on failure: get<std::string>() below throws when the value is not a string.
  ASSERT_TRUE(json["manifest"].is_string()) << result.out;
  const fs::path project = json["project_root"].get<std::string>();
  const fs::path manifest = json["manifest"].get<std::string>();
  EXPECT_EQ(manifest.parent_path(), project / "ascmhl");
  EXPECT_TRUE(fs::is_regular_file(manifest));
  EXPECT_FALSE(json.contains("history_error"));

  // A second launch on the same runtime, given the folder the first one reported, so the history
  // is checked by a separate process from what is on disk.
  const ProcessResult verified =
      run_cli(runtime.root(), {"--cli", "--verify", project.string(), "--json"});
  EXPECT_EQ(verified.exit_code, 0) << verified.out << verified.err;
  const nlohmann::json report = parse_json_output(verified);
  // Two copies, two backups, the log, the report as a page and as a PDF.
  EXPECT_EQ(report["verified"], 7) << report.dump();
  EXPECT_TRUE(report["new"].empty()) << report.dump();
  EXPECT_TRUE(report["failed"].empty()) << report.dump();
}

TEST(CheckedJobCli, UnknownHashIsAUsageErrorThatTouchesNothing) {
  TempDir parent;
  // Only the parent exists at launch, so finding no "rt" afterwards shows that the refused run did
  // not even create its runtime folder.
  const fs::path runtime = parent / "rt";
  const ProcessResult result = run_cli_with(runtime, "KELM_HASH=sha256", {"--cli", "--json"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("KELM_HASH: hash format \"sha256\" is not supported; choose one of: "
                            "xxh64, xxh3, xxh128, md5, sha1, c4"),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(fs::exists(runtime));
}

TEST(CheckedJobCli, VerifyOffLeavesNoHistory) {
  TempRuntime runtime;
  testing_support::write_file(runtime.ingest() / "A001.MOV", "video");
  const ProcessResult result = run_cli_with(runtime.root(), "KELM_VERIFY=off", {"--cli", "--json"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const nlohmann::json json = parse_json_output(result);
  EXPECT_FALSE(json.contains("manifest"));
  EXPECT_FALSE(fs::exists(fs::path(json["project_root"].get<std::string>()) / "ascmhl"));
}

// A history that cannot be written (ascmhl is a file in the project folder the job
// reuses) makes the run partly failed, exit 1, with every file filed.
TEST(CheckedJobCli, HistoryThatCannotBeWrittenExitsOneWithTheFilesFiled) {
  // The folder name holds the current minute, so the blocking file only works if the job starts in
  // the minute it was planted for. Each attempt uses a fresh runtime; a run that landed in another
  // folder is dropped before its results are checked.
  for (int attempt = 0; attempt < 3; ++attempt) {
    TempRuntime runtime;
    testing_support::write_file(runtime.ingest() / "A001.MOV", "video");
    const fs::path project = runtime.processed() / ("Acme_Spot_" + folder_stamp());
    testing_support::write_file(project / "ascmhl", "not a folder");

    const ProcessResult result =
        run_cli(runtime.root(), {"--cli", "--json", "--client", "Acme", "--project", "Spot"});
    const nlohmann::json json = parse_json_output(result);
    if (fs::path(json["project_root"].get<std::string>()) != project) continue;  // minute turned

    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_EQ(json["ok"], 1);
    // The history failure is not counted as a failed file: ok is 1 and fail is 0, yet the exit
    // code is 1.
    EXPECT_EQ(json["fail"], 0);
    EXPECT_FALSE(json.contains("manifest"));
    EXPECT_TRUE(json["history_error"].is_string());
    EXPECT_TRUE(fs::exists(project / "_VIDEOS/A001.MOV"));
    EXPECT_TRUE(fs::exists(project / "__FILES_BACKUP/A001.MOV"));
    EXPECT_NE(
        read_file(runtime.system_log()).find("[ERROR] [folders_module] MHL_GENERATION_FAILED"),
        std::string::npos);
    // Leaves after the first attempt that hit the planted folder; FAIL below is reached only when
    // all three missed it.
    return;
  }
  FAIL() << "the minute changed during every attempt";
}

}  // namespace
}  // namespace sorvane::testing_support
