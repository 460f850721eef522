#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "batch_check.hpp"
#include "cli_runner.hpp"
#include "preloaded_runtime.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> recovered_lines(const TempRuntime& runtime) {
  std::vector<std::string> found;
  for (const std::string& line : read_lines(runtime.system_log())) {
    if (line.find("RECOVERED") != std::string::npos) found.push_back(log_line_body(line));
  }
  return found;
}

// A kill -9 at each point of filing one file, then a rerun: every file is filed
// once. The kill lands at an exact call (see kill_at_call.cpp); the killed run's
// copies of a file still in 00_INGEST are taken back by the rerun, and a file
// already in the backup is left as it is.
TEST(KilledMidFile, RerunFilesTheFileInHandOnce) {
  struct Case {
    const char* label;
    bool across;
    const char* call;
    const char* path;
    const char* when;
    const char* removed;  // the rerun's RECOVERED line names these, or none for ""
  };
  const std::vector<Case> cases = {
      {"across: before the category copy is named", true, "linkat", "/_VIDEOS/clip_103", "before",
       ""},
      {"across: after the category copy is named", true, "linkat", "/_VIDEOS/clip_103", "after",
       "_VIDEOS/clip_103.mov"},
      {"across: before the backup copy is named", true, "linkat", "/__FILES_BACKUP/clip_103",
       "before", "_VIDEOS/clip_103.mov"},
      {"across: after the backup copy is named", true, "linkat", "/__FILES_BACKUP/clip_103",
       "after", "_VIDEOS/clip_103.mov,__FILES_BACKUP/clip_103.mov"},
      {"across: before the original is deleted", true, "unlink", "00_INGEST/clip_103", "before",
       "_VIDEOS/clip_103.mov,__FILES_BACKUP/clip_103.mov"},
      {"across: after the original is deleted", true, "unlink", "00_INGEST/clip_103", "after", ""},
      {"same: after the category copy is named", false, "linkat", "/_VIDEOS/clip_103", "after",
       "_VIDEOS/clip_103.mov"},
      {"same: before the rename into the backup", false, "renameat2", "/__FILES_BACKUP/clip_103",
       "before", "_VIDEOS/clip_103.mov"},
      {"same: after the rename into the backup", false, "renameat2", "/__FILES_BACKUP/clip_103",
       "after", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    KilledRuntime tree(c.across);
    const TempRuntime& runtime = tree.runtime;
    const Batch batch = write_distinct_batch(runtime.ingest(), 6, 64 * KiB, 256 * KiB);

    const ProcessResult killed =
        run_process(cli_command({"--cli", "--json"}),
                    environment_with(runtime, {"LD_PRELOAD=" SORVANE_KILL_AT_CALL_PATH,
                                               std::string("SORVANE_TEST_KILL_CALL=") + c.call,
                                               std::string("SORVANE_TEST_KILL_PATH=") + c.path,
                                               std::string("SORVANE_TEST_KILL_WHEN=") + c.when}));
    ASSERT_EQ(killed.term_signal, SIGKILL) << "the kill did not land: " << killed.err;
    const ProjectFiles left = project_files(runtime.processed());
    count_originals(left.copies, batch);  // nothing partial, whatever the point
    count_originals(left.backups, batch);

    const ProcessResult rerun = run_cli(runtime.root(), {"--cli", "--json"});
    EXPECT_EQ(rerun.exit_code, 0) << rerun.err;
    expect_filed_once(runtime, batch);
    // The copies of later files, named while this one moved, are taken back too:
    // a line each, naming its category copy alone.
    std::vector<std::string> of_the_file;
    for (const std::string& line : recovered_lines(runtime)) {
      const std::string prefix = "[WARNING] [folders_module] RECOVERED file=";
      ASSERT_TRUE(line.starts_with(prefix)) << line;
      const std::string file =
          line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size());
      if (file == "clip_103.mov") {
        of_the_file.push_back(line);
      } else {
        EXPECT_TRUE(line.ends_with(" removed=_VIDEOS/" + file)) << line;
      }
    }
    if (*c.removed == '\0') {
      EXPECT_TRUE(of_the_file.empty()) << of_the_file.at(0);
    } else if (of_the_file.size() != 1) {
      ADD_FAILURE() << of_the_file.size() << " RECOVERED lines for clip_103.mov, not 1";
    } else {
      EXPECT_TRUE(of_the_file[0].ends_with(std::string(" removed=") + c.removed)) << of_the_file[0];
    }
  }
}

// Where files are staged under hidden names (a file system without unnamed
// files), a kill -9 just before a category copy gets its name leaves that
// hidden temporary behind; the rerun takes it back and files every original once.
TEST(KilledMidFile, RerunTakesBackTheHiddenTemporaryOfAKilledJob) {
  for (const bool across : {false, true}) {
    SCOPED_TRACE(across ? "across file systems" : "one file system");
    KilledRuntime tree(across);
    const TempRuntime& runtime = tree.runtime;
    const Batch batch = write_distinct_batch(runtime.ingest(), 6, 64 * KiB, 256 * KiB);

    const ProcessResult killed = run_process(
        cli_command({"--cli", "--json"}),
        environment_with(runtime,
                         {"LD_PRELOAD=" SORVANE_KILL_AT_CALL_PATH ":" SORVANE_NO_UNNAMED_FILES_PATH,
                          "SORVANE_TEST_KILL_CALL=renameat2", "SORVANE_TEST_KILL_PATH=clip_103",
                          "SORVANE_TEST_KILL_WHEN=before"}));
    ASSERT_EQ(killed.term_signal, SIGKILL) << "the kill did not land: " << killed.err;
    const auto temporaries = [&] {
      std::vector<fs::path> found;
      for (const fs::path& file : regular_files_under(runtime.processed())) {
        if (file.filename().string().starts_with(".sorvane-tmp-")) found.push_back(file);
      }
      return found;
    };
    ASSERT_FALSE(temporaries().empty()) << "the kill left no hidden temporary to take back";

    const ProcessResult rerun = run_cli(runtime.root(), {"--cli", "--json"});
    EXPECT_EQ(rerun.exit_code, 0) << rerun.err;
    EXPECT_EQ(temporaries(), std::vector<fs::path>{});
    expect_filed_once(runtime, batch);
  }
}

// A kill -9 at random times while files move across file systems, a few times
// over, then a run to the end: every file is filed once.
TEST(KilledMidFile, RandomKillsAcrossFileSystemsFileEveryFileOnce) {
  KilledRuntime tree(/*ingest_across=*/true);
  const TempRuntime& runtime = tree.runtime;
  const Batch batch = write_distinct_batch(runtime.ingest(), 30, 1 * MiB, 3 * MiB);
  std::mt19937 random(20240501);
  std::uniform_int_distribution<int> delay_us(0, 150000);

  for (int round = 0; round < 4 && !fs::is_empty(runtime.ingest()); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ChildProcess job(cli_command({"--cli", "--json"}),
                     child_environment({"KELM_RUNTIME=" + runtime.root().string()}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::size_t before = project_files(runtime.processed()).copies.size();
    while (project_files(runtime.processed()).copies.size() == before &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    job.send_signal(SIGKILL);
    job.wait();
    const ProjectFiles left = project_files(runtime.processed());
    count_originals(left.copies, batch);  // nothing partial
    count_originals(left.backups, batch);
  }
  // A round's job may have filed the rest before its kill landed.
  if (!fs::is_empty(runtime.ingest())) {
    const ProcessResult rerun = run_cli(runtime.root(), {"--cli", "--json"});
    EXPECT_EQ(rerun.exit_code, 0) << rerun.err;
  }
  expect_filed_once(runtime, batch);
}

}  // namespace
}  // namespace sorvane::testing_support
