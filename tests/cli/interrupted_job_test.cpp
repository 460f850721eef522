/*
 * Stops a running job with a signal partway through a batch and checks that the files on disk are
 * still consistent. The fixture fills ingest before each test, and run_and_stop_midway watches the
 * backup folders to choose the moment for the signal. The consistency check has to come before any
 * rerun, because the rerun files what was left and so changes the state under test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "batch_check.hpp"
#include "cli_runner.hpp"

namespace sorvane::testing_support {
namespace {

// Forty files of 2 to 8 MiB make 80 to 320 MiB, enough work for the signal to arrive before the
// job ends.
constexpr std::size_t BATCH_SIZE = 40;

class InterruptedJob : public ::testing::Test {
 protected:
  void SetUp() override {
    batch = write_distinct_batch(runtime.ingest(), BATCH_SIZE, 2 * MiB, 8 * MiB);
  }

  // May run while the job is still creating folders. A missing backup folder sets gone instead of
  // throwing, and that project then counts as zero.
  std::size_t backups_so_far() const {
    std::size_t count = 0;
    for (const auto& project : std::filesystem::directory_iterator(runtime.processed())) {
      std::error_code gone;
      for (auto it = std::filesystem::directory_iterator(project.path() / "__FILES_BACKUP", gone);
           !gone && it != std::filesystem::directory_iterator(); it.increment(gone))
        ++count;
    }
    return count;
  }

  // Starts the job and sends signal_number once some, but not all, files are filed.
  ProcessResult run_and_stop_midway(int signal_number) {
    ChildProcess job(cli_command({"--cli", "--json"}),
                     child_environment({"KELM_RUNTIME=" + runtime.root().string()}));
    // Limits the wait when the job files nothing; the signal is still sent, and the check for more
    // than zero then fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (backups_so_far() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    job.send_signal(signal_number);
    // Waiting for the process to end comes before the count, so the number can no longer change.
    const ProcessResult result = job.wait();
    const std::size_t filed = backups_so_far();
    EXPECT_GT(filed, 0u);
    EXPECT_LT(filed, BATCH_SIZE) << "the job ended before it could be stopped";
    return result;
  }

  // A second run files the rest, and no file gets a second (__DUP) copy: not
  // even the one in hand when the first run was killed.
  void expect_rerun_files_the_rest() {
    const ProcessResult rerun = run_cli(runtime.root(), {"--cli", "--json"});
    EXPECT_EQ(rerun.exit_code, 0) << rerun.err;
    expect_filed_once(runtime, batch);
  }

  TempRuntime runtime;
  Batch batch;
};

TEST_F(InterruptedJob, KilledMidwayLeavesNoPartialFileAndRerunFilesTheRest) {
  const ProcessResult killed = run_and_stop_midway(SIGKILL);
  // SIGKILL cannot be caught, so the process reports a signal and not an exit code of its own.
  EXPECT_EQ(killed.term_signal, SIGKILL);

  expect_batch_consistent(runtime.ingest(), runtime.processed(), batch);
  expect_rerun_files_the_rest();
}

TEST_F(InterruptedJob, SigintStopsSoundlyWithExit130AndClosingLines) {
  const ProcessResult stopped = run_and_stop_midway(SIGINT);
  EXPECT_EQ(stopped.exit_code, 130) << stopped.err;
  EXPECT_NE(stopped.err.find("SIGINT"), std::string::npos) << stopped.err;
  const nlohmann::json json = parse_json_output(stopped);  // the result is still printed
  EXPECT_EQ(json["status"], "CANCELLED");
  // The file in hand when the signal came must not be counted as ok, or the number would exceed
  // the backups.
  EXPECT_EQ(json["ok"].get<std::size_t>(), backups_so_far());

  expect_batch_consistent(runtime.ingest(), runtime.processed(), batch);
  const auto job_logs = regular_files_under(runtime.root() / "90_LOGS/jobs");
  ASSERT_EQ(job_logs.size(), 1u);
  const auto lines = read_lines(job_logs[0]);
  // Guards the size() - 2 index below, which would wrap around on an unsigned size.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines.back().find("JOB_END ok="), std::string::npos) << lines.back();
  EXPECT_NE(lines[lines.size() - 2].find("CANCELLED file=clip_"), std::string::npos)
      << lines[lines.size() - 2];
  expect_rerun_files_the_rest();
}

TEST_F(InterruptedJob, SigtermStopsTheSameWay) {
  const ProcessResult stopped = run_and_stop_midway(SIGTERM);
  // SIGTERM gives the same 130 as SIGINT, not a code of its own.
  EXPECT_EQ(stopped.exit_code, 130) << stopped.err;
  expect_batch_consistent(runtime.ingest(), runtime.processed(), batch);
}

}  // namespace
}  // namespace sorvane::testing_support
