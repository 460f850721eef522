/*
 * Runs the command-line program as child processes to see how a filing job treats a second one on
 * the same tree, and how it reports a result it cannot write. The first test polls the backups
 * that the first child makes to learn when to start the second, then compares what both left
 * behind with the batch recorded up front. The other test goes through a shell, so that stdout can
 * be a device that refuses writes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "batch_check.hpp"
#include "cli_runner.hpp"

namespace sorvane::testing_support {
namespace {

std::size_t backups_under(const std::filesystem::path& processed) {
  return project_files(processed).backups.size();
}

// Two launchers on one runtime tree: the second, started while the first files,
// is refused with its own status and the holder's pid; every original is filed
// exactly once.
TEST(JobSafetyCli, SecondLauncherIsRefusedAndEveryFileIsFiledOnce) {
  TempRuntime runtime;
  const Batch batch = write_distinct_batch(runtime.ingest(), 500, 200 * KiB, 201 * KiB);
  const auto env = child_environment({"KELM_RUNTIME=" + runtime.root().string()});
  ChildProcess first(cli_command({"--cli", "--json"}), env);
  const pid_t first_pid = first.pid();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // A first backup shows that the first job is already filing. The deadline ends the polling after
  // 30 seconds if none appears.
  while (backups_under(runtime.processed()) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }

  const ProcessResult second = run_process(cli_command({"--cli", "--json"}), env);
  const ProcessResult first_result = first.wait();

  ASSERT_LT(backups_under(runtime.processed()), 1000u);
  EXPECT_EQ(first_result.exit_code, 0) << first_result.err;
  EXPECT_EQ(second.exit_code, 7) << second.err;
  EXPECT_EQ(second.out, "");
  EXPECT_NE(second.err.find("another job is filing from this runtime tree (pid " +
                            std::to_string(first_pid) + ")"),
            std::string::npos)
      << second.err;
  EXPECT_TRUE(std::filesystem::is_empty(runtime.ingest()));
  expect_batch_consistent(runtime.ingest(), runtime.processed(), batch);
  // Counted by digest, so a second copy under another name still raises the count of its original.
  for (const auto& [digest, count] :
       count_originals(project_files(runtime.processed()).copies, batch)) {
    EXPECT_EQ(count, 1) << batch.at(digest) << " copied " << count << " times";
  }
}

// A result that cannot be written is no success.
TEST(JobSafetyCli, ResultThatCannotBeWrittenGivesANonZeroExit) {
  for (const char* mode : {"--json", "--dry-run"}) {
    SCOPED_TRACE(mode);
    TempRuntime runtime;
    testing_support::write_file(runtime.ingest() / "a.mov", "a");
    // sh takes the argument after the script as $0 and the next as $1, so path and mode need no
    // quoting. exec puts the program in the shell's place, so the status collected is its own.
    // Every write to /dev/full fails with ENOSPC.
    const ProcessResult result =
        run_process({"sh", "-c", "exec \"$0\" --cli \"$1\" >/dev/full", SORVANE_CLI_PATH, mode},
                    child_environment({"KELM_RUNTIME=" + runtime.root().string()}));
    EXPECT_EQ(result.exit_code, 8) << result.err;
    EXPECT_NE(result.err.find("cannot write the result to stdout"), std::string::npos)
        << result.err;
  }
}

}  // namespace
}  // namespace sorvane::testing_support
