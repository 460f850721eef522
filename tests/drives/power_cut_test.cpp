// Power cuts during a checked job, the next boot, and the next job: the disk is
// cloned at a moment of the job's work while another program saves small files
// on the same drive (so that the file system commits often, as on a working
// desk), checked with e2fsck and mounted; a new job on the clone must leave
// every original once, nothing wrong under a final name, and projects that
// verify.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch_check.hpp"
#include "drives/drive_runtime.hpp"
#include "drives/power_cut_drive.hpp"
#include "drives/stopped_job.hpp"
#include "support/file_tree.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;

// Saves a small file a few times a second on the drive until it is stopped, as
// a program beside the job does, each save flushed: every flush commits the
// file system's journal, names the job made since among it, whether or not
// their bytes have reached the disk.
class DeskWriter {
 public:
  explicit DeskWriter(const fs::path& folder)
      : thread_([folder](std::stop_token stop) {
          fs::create_directories(folder);
          for (int i = 0; !stop.stop_requested(); ++i) {
            const fs::path note = write_file(folder / ("note-" + std::to_string(i % 50) + ".txt"),
                                             random_bytes(2 * KiB, static_cast<std::uint64_t>(i)));
            const int fd = ::open(note.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
              ::fsync(fd);
              ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}

 private:
  std::jthread thread_;
};

void expect_every_project_verifies(const DriveRuntime& runtime) {
  for (const auto& project : fs::directory_iterator(runtime.processed())) {
    const ProcessResult verified =
        run_cli(runtime.root, {"--cli", "--verify", project.path().string()});
    EXPECT_EQ(verified.exit_code, 0) << project.path() << "\n"
                                     << verified.out << verified.err << "\nsystem log:\n"
                                     << read_file(runtime.system_log());
  }
}

struct Moment {
  const char* name;
  StopPoint point;
};

TEST(PowerCut, TheNextJobFilesEveryOriginalOnceAndNothingWrongStaysUnderAFinalName) {
  const Moment moments[] = {
      {"a copy just named", {"linkat", "/_VIDEOS/clip_120", "after"}},
      {"an original just moved", {"renameat2", "/__FILES_BACKUP/clip_140", "after"}},
      {"every file filed, before the history", {"linkat", "/ascmhl/", "before"}},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    PowerCutDrive drive(256);
    const DriveRuntime runtime(drive.path());
    const Batch batch = write_distinct_batch(runtime.ingest(), 60, 4 * KiB, 1024 * KiB);
    must_run({"sync", "-f", runtime.ingest()});

    std::optional<CutDrive> cut;
    {
      const DeskWriter desk(drive.path() / "desk");
      StoppedJob job(runtime.root, moment.point);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the desk writes on
      cut = drive.cut();
      EXPECT_EQ(job.go_on().exit_code, 0);
    }

    const DriveRuntime on_clone(cut->path());
    const std::size_t left_by_the_cut = project_files(on_clone.processed()).copies.size();
    // 0 with files left to file, 4 when the cut job had filed them all.
    const ProcessResult rerun = run_job(on_clone);
    EXPECT_TRUE(rerun.exit_code == 0 || rerun.exit_code == 4) << rerun.out << rerun.err;
    expect_filed_once(on_clone, batch);
    expect_every_project_verifies(on_clone);
    // Whatever copies the cut left under final names, the next job settled
    // them first (took back, made again, or recorded what it kept) and said so.
    if (left_by_the_cut > 0) {
      const std::string system = read_file(on_clone.system_log());
      EXPECT_NE(system.find("[folders_module] INTERRUPTED_JOB_"), std::string::npos) << system;
    }
  }
}

// A job that said it was done stays done: its closing lines are on the disk
// when the launcher exits 0, cut or no cut.
TEST(PowerCut, AJobThatEndedHasItsClosingLinesOnTheDisk) {
  PowerCutDrive drive(128);
  const DriveRuntime runtime(drive.path());
  write_distinct_batch(runtime.ingest(), 20, 4 * KiB, 64 * KiB);
  std::optional<CutDrive> cut;
  {
    const DeskWriter desk(drive.path() / "desk");
    ASSERT_EQ(run_job(runtime).exit_code, 0);
    cut = drive.cut();
  }
  const DriveRuntime on_clone(cut->path());
  const std::vector<fs::path> logs = regular_files_under(on_clone.root / "90_LOGS/jobs");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(read_file(logs.front()).find("JOB_END ok=20 fail=0\n"), std::string::npos);
  const std::string system = read_file(on_clone.system_log());
  for (const char* line : {"JOB_END ok=20 fail=0", "MHL_GENERATION path=", "JOB_REPORT"}) {
    EXPECT_NE(system.find(line), std::string::npos) << line;
  }
  expect_every_project_verifies(on_clone);
}

}  // namespace
}  // namespace sorvane::testing_support
