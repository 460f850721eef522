#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "folders/job.hpp"
#include "folders/mirror_folders.hpp"
#include "mhl/verify.hpp"
#include "support/job_runtime.hpp"
#include "support/temp_dir.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

JobOutcome run_with_mirrors(std::vector<fs::path> mirrors) {
  JobOptions options;
  options.request = make_job_request();
  options.request.environment.mirrors = std::move(mirrors);
  return run(options);
}

mhl::VerifyStatus verified(const fs::path& folder) {
  return mhl::run_verification(mhl::plan_verification(folder), {"v-test", 0, {}}).status;
}

bool has_line(const fs::path& log, const std::string& wanted) {
  const std::vector<std::string> lines = log_messages(log);
  return std::ranges::find(lines, wanted) != lines.end();
}

class MirrorJob : public ::testing::Test {
 protected:
  JobRuntime runtime;
  TempDir drives;
  fs::path first = drives / "first";
  fs::path second = drives / "second";

  void SetUp() override {
    fs::create_directories(first);
    fs::create_directories(second);
  }
};

// Every file lands on every destination with the same name, a name free on all
// of them: a user's file on one mirror moves the __DUP number on all. Each
// destination's history checks out on its own; the job log names each mirror
// after the project folder; a mirror has no backup.
TEST_F(MirrorJob, EveryFileOnEveryDestinationUnderOneName) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    write_file(runtime.ingest() / "A001.MOV", "take one");
    write_file(runtime.ingest() / "notes.txt", "text");
    const JobResult one = result_of(run_with_mirrors({first, second}));
    ASSERT_EQ(one.ok, 2u);
    const fs::path project(*one.project_root);
    const fs::path name = project.filename();
    ASSERT_EQ(one.mirrors.size(), 2u);
    EXPECT_EQ(one.mirrors[0].mirror, first.string());
    EXPECT_EQ(one.mirrors[0].project_root, (first / name).string());
    EXPECT_EQ(one.mirrors[1].project_root, (second / name).string());
    EXPECT_TRUE(one.mirrors[1].manifest && one.mirrors[1].report && one.mirrors[1].report_pdf);

    // A user's file on the first mirror holds the next free name there.
    write_file(first / name / "_VIDEOS/A001__DUP1.MOV", "the user's");
    write_file(runtime.ingest() / "A001.MOV", "take two");
    const JobResult two = result_of(run_with_mirrors({first, second}));
    if (*two.project_root != *one.project_root) continue;  // the minute changed

    for (const fs::path& root : {project, first / name, second / name}) {
      SCOPED_TRACE(root);
      EXPECT_EQ(read_file(root / "_VIDEOS/A001.MOV"), "take one");
      EXPECT_EQ(read_file(root / "_VIDEOS/A001__DUP2.MOV"), "take two");
      EXPECT_EQ(read_file(root / "_FILES/notes.txt"), "text");
      // The user's file is no file of the history's.
      EXPECT_EQ(verified(root), root == first / name ? mhl::VerifyStatus::files_not_in_history
                                                     : mhl::VerifyStatus::all_match);
    }
    EXPECT_EQ(read_file(first / name / "_VIDEOS/A001__DUP1.MOV"), "the user's");
    EXPECT_FALSE(fs::exists(second / name / "_VIDEOS/A001__DUP1.MOV"));
    EXPECT_FALSE(fs::exists(project / "_VIDEOS/A001__DUP1.MOV"));
    EXPECT_FALSE(fs::exists(first / name / "__FILES_BACKUP"));
    EXPECT_EQ(entry_names(project / "__FILES_BACKUP"),
              (Names{"A001.MOV", "A001__DUP1.MOV", "notes.txt"}));
    EXPECT_TRUE(entry_names(runtime.ingest()).empty());

    const std::vector<std::string> lines = log_messages(two.job_log);
    const auto project_line =
        std::ranges::find(lines, "[INFO] [folders_module] PROJECT_ROOT name=" + name.string());
    ASSERT_NE(project_line, lines.end());
    ASSERT_GT(lines.end() - project_line, 2);
    EXPECT_EQ(project_line[1],
              "[INFO] [folders_module] MIRROR_ROOT path=" + (first / name).string());
    EXPECT_EQ(project_line[2],
              "[INFO] [folders_module] MIRROR_ROOT path=" + (second / name).string());
    EXPECT_EQ(project_line[3],
              "[INFO] [folders_module] SAFETY_BARRIER folder=__FILES_BACKUP "
              "immutable=true");
    EXPECT_EQ(read_file(second / name / "logs" / fs::path(two.job_log).filename()),
              read_file(two.job_log));
    return;
  }
  FAIL() << "the minute changed during every attempt";
}

// Unchecked, a mirror gets its copies all the same (the fastest way each), and
// no history.
TEST_F(MirrorJob, UncheckedCopiesReachTheMirrorToo) {
  setenv("KELM_VERIFY", "off", 1);
  write_file(runtime.ingest() / "A001.MOV", std::string(3 << 20, 'v'));
  const JobOutcome outcome = run_with_mirrors({first});
  unsetenv("KELM_VERIFY");
  const JobResult result = result_of(outcome);
  ASSERT_EQ(result.ok, 1u);
  ASSERT_EQ(result.mirrors.size(), 1u);
  const fs::path mirror(result.mirrors[0].project_root);
  EXPECT_EQ(read_file(mirror / "_VIDEOS/A001.MOV"), std::string(3 << 20, 'v'));
  EXPECT_FALSE(result.mirrors[0].manifest);
}

// A mirror that cannot take the batch is refused before anything is touched:
// no project folder, no mirror folder, the files still in 00_INGEST, and one
// line in the system log.
TEST_F(MirrorJob, AMirrorThatCannotTakeTheBatchIsRefusedFirst) {
  write_file(drives / "a file", "not a folder");
  struct Case {
    const char* name;
    std::vector<fs::path> mirrors;
    MirrorProblem problem;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"missing", {first, drives / "unplugged"}, MirrorProblem::missing, "mirror_missing"},
      {"a file", {drives / "a file"}, MirrorProblem::not_a_folder, "mirror_not_a_folder"},
      {"inside the runtime tree",
       {runtime.root() / "10_PROCESSED"},
       MirrorProblem::same_drive,
       "mirror_inside_destination"},
      {"named twice",
       {first, drives / "first/."},
       MirrorProblem::same_drive,
       "mirror_inside_destination"},
  };
  write_file(runtime.ingest() / "A001.MOV", "take");
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.name);
    const JobOutcome outcome = run_with_mirrors(refused.mirrors);
    ASSERT_TRUE(outcome.refusal);
    const auto* why = std::get_if<MirrorRefused>(&*outcome.refusal);
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(why->mirror, refused.mirrors.back());
    EXPECT_EQ(why->problem, refused.problem);
    EXPECT_EQ(entry_names(runtime.ingest()), Names{"A001.MOV"});
    EXPECT_TRUE(entry_names(runtime.processed()).empty());
    EXPECT_TRUE(entry_names(first).empty());
    EXPECT_TRUE(has_line(
        runtime.system_log(),
        "[WARNING] [folders_module] JOB_REFUSED reason=" + refused.reason +
            " mirror=" + refused.mirrors.back().string() +
            (refused.problem == MirrorProblem::missing ? " err=no_such_file_or_directory" : "")));
  }
}

// KELM_MIRRORS is split as PATH is; empty and blank parts name no folder, and a
// relative one is taken from the working folder.
TEST(MirrorList, SplitsAsPathIsLeavingOutEmptyAndBlankParts) {
  const fs::path here = fs::current_path();
  const std::vector<std::pair<std::string, std::vector<fs::path>>> cases = {
      {"", {}},
      {"  ", {}},
      {"/mnt/a", {"/mnt/a"}},
      {"/mnt/a:/mnt/b", {"/mnt/a", "/mnt/b"}},
      {":/mnt/a:: :/mnt/b:", {"/mnt/a", "/mnt/b"}},
      {"relative/m", {here / "relative/m"}},
  };
  for (const auto& [list, expected] : cases) {
    EXPECT_EQ(detail::split_mirror_list(list), expected) << '"' << list << '"';
  }
}

}  // namespace
}  // namespace sorvane::testing_support
