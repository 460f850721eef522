/*
 * Checks that a dry run reports what a job would do with the ingest folder without filing
 * anything. The fixture gives each test its own runtime, and expect_nothing_filed compares ingest,
 * the processed folder and the job logs with what the test put there. The tests cover a ready
 * batch (exit 0), a batch blocked by folders (exit 3) and an empty ingest (exit 4), and compare
 * the previewed folder name with the one a real job uses.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_runner.hpp"
#include "support/file_tree.hpp"

namespace sorvane::testing_support {
namespace {

class DryRun : public ::testing::Test {
 protected:
  // Nothing filed, no job run: ingest as it was, no project folder, no job log.
  void expect_nothing_filed(std::size_t files_in_ingest) {
    // Counts the direct entries of ingest, folders included, so the blocked tests pass their
    // number of folders.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(runtime.ingest()))
      ++count;
    EXPECT_EQ(count, files_in_ingest);
    EXPECT_TRUE(std::filesystem::is_empty(runtime.processed()));
    EXPECT_TRUE(regular_files_under(runtime.root() / "90_LOGS/jobs").empty());
  }

  TempRuntime runtime;
};

TEST_F(DryRun, ReadyBatchShowsCountBytesAndFolderAndFilesNothing) {
  testing_support::write_file(runtime.ingest() / "A001.MOV", "abc");
  testing_support::write_file(runtime.ingest() / "notes.txt", "hello");

  const ProcessResult result =
      run_cli(runtime.root(), {"--cli", "--dry-run", "--json", "--client", "Acme Films"});

  ASSERT_EQ(result.exit_code, 0) << result.err;
  const nlohmann::json json = parse_json_output(result);
  EXPECT_EQ(json["dry_run"], true);
  EXPECT_EQ(json["status"], "READY");
  EXPECT_EQ(json["files"], 2);
  // The contents "abc" and "hello" give 3 + 5 = 8 bytes.
  EXPECT_EQ(json["bytes"], 8);
  // rfind with position 0 is a prefix test; the time stamp after the prefix is left out. PROJECT
  // stands in for the project tag that was not given.
  EXPECT_EQ(json["project_folder"].get<std::string>().rfind("Acme_Films_PROJECT_", 0), 0u);
  expect_nothing_filed(2);
  const std::string log = read_file(runtime.system_log());
  EXPECT_NE(log.find("[INFO] [cli] TAGS_APPLIED client=Acme_Films project=PROJECT source=cli\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("source=ui"), std::string::npos) << log;
}

TEST_F(DryRun, FolderNameMatchesWhatTheJobUsesForEnvironmentTags) {
  testing_support::write_file(runtime.ingest() / "A001.MOV", "abc");
  const auto env = child_environment(
      {"KELM_RUNTIME=" + runtime.root().string(), "KELM_CLIENT_TAG=a-b", "KELM_PROJECT_TAG=x"});

  // The dry run goes first because it leaves A001.MOV in place; a real run would empty ingest
  // before the preview could see it.
  const ProcessResult dry = run_process(cli_command({"--cli", "--dry-run", "--json"}), env);
  const ProcessResult real = run_process(cli_command({"--cli", "--json"}), env);

  ASSERT_EQ(real.exit_code, 0) << real.err;
  // The last 11 characters of both names, which hold the stamp, are cut off before they are
  // compared.
  const std::string previewed = parse_json_output(dry)["project_folder"];
  const std::string used =
      std::filesystem::path(parse_json_output(real)["project_root"].get<std::string>())
          .filename()
          .string();
  // The minute may turn between the two runs; the tags part must agree.
  EXPECT_EQ(previewed.substr(0, previewed.size() - 11), used.substr(0, used.size() - 11));
  // Tags from the environment come out in capitals, a-b as A-B and x as X, while the --client tag
  // above kept its case.
  EXPECT_EQ(used.rfind("A-B_X_", 0), 0u) << used;
}

TEST_F(DryRun, BlockedBatchNamesTheFolders) {
  std::filesystem::create_directory(runtime.ingest() / "day1");
  std::filesystem::create_directory(runtime.ingest() / "day2");

  const ProcessResult result = run_cli(runtime.root(), {"--cli", "--dry-run", "--json"});

  EXPECT_EQ(result.exit_code, 3);
  const nlohmann::json json = parse_json_output(result);
  EXPECT_EQ(json["status"], "INGEST_FOLDERS_BLOCKED");
  auto folders = json["folders"].get<std::vector<std::string>>();
  // Directory iteration has no defined order, so the names are sorted before the comparison.
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"day1", "day2"}));
  expect_nothing_filed(2);
}

// The human text lists the blocking folders as the window does, and a name cannot
// steer the terminal.
TEST_F(DryRun, BlockedBatchHumanTextListsTheFoldersSafely) {
  std::filesystem::create_directory(runtime.ingest() / " day1\x1b[31m ");

  const ProcessResult result = run_cli(runtime.root(), {"--cli", "--dry-run"});

  EXPECT_EQ(result.exit_code, 3);
  // The outer spaces and the escape byte are gone from the name; the rest of the sequence, [31m,
  // stays as harmless text.
  EXPECT_NE(result.out.find("status: INGEST_FOLDERS_BLOCKED\nfolders: day1[31m\n"),
            std::string::npos)
      << result.out;
  // Covers the whole output, not just the folders line.
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
  expect_nothing_filed(1);
}

TEST_F(DryRun, EmptyIngestExitsFourAndHumanTextSaysNothingWasFiled) {
  const ProcessResult result = run_cli(runtime.root(), {"--cli", "--dry-run"});

  EXPECT_EQ(result.exit_code, 4);
  EXPECT_NE(result.out.find("nothing was filed"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("status: NOFILES"), std::string::npos) << result.out;
  expect_nothing_filed(0);
}

}  // namespace
}  // namespace sorvane::testing_support
