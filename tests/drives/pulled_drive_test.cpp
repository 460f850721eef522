// An exFAT drive pulled mid-job: its FUSE driver killed, so that whatever it
// had not written never reaches the drive (the notes of system/ among them),
// then checked with fsck.exfat, mounted again and filed: nothing twice,
// nothing left, every original exactly once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/batch_check.hpp"
#include "drives/drive_runtime.hpp"
#include "drives/mounted_image.hpp"
#include "drives/stopped_job.hpp"
#include "support/file_tree.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;

// No temporary and no empty file anywhere under root: an empty reservation
// left under a final name, or a temporary the rerun did not take back.
void expect_nothing_left(const fs::path& root) {
  for (const fs::path& file : regular_files_under(root)) {
    EXPECT_EQ(file.filename().string().find(".sorvane-tmp-"), std::string::npos) << file;
    if (file.parent_path().filename() != "system") {
      EXPECT_GT(fs::file_size(file), 0u) << "empty file left: " << file;
    }
  }
}

struct PullPoint {
  const char* label;
  StopPoint stop;
};

const std::vector<PullPoint> PULL_POINTS = {
    {"a backup's name reserved", {"renameat", "/__FILES_BACKUP/clip_110", "before"}},
    {"a category copy's name reserved", {"renameat", "clip_112", "before"}},
    {"a file just filed", {"renameat", "/__FILES_BACKUP/clip_108", "after"}},
};

// The whole runtime tree on the drive.
TEST(PulledExfat, WholeTreePulledMidJobThenARerunFilesEveryOriginalOnce) {
  for (const PullPoint& point : PULL_POINTS) {
    SCOPED_TRACE(point.label);
    MountedImage drive(FileSystem::exfat, 64);
    const DriveRuntime runtime(drive.path());
    const Batch batch = write_distinct_batch(runtime.ingest(), 24, 8 * KiB, 96 * KiB);
    must_run({"sync", "-f", runtime.ingest()});

    StoppedJob job(runtime.root, point.stop);
    drive.pull();
    const ProcessResult pulled = job.go_on();
    EXPECT_NE(pulled.exit_code, 0) << pulled.out << pulled.err;
    drive.plug_back();

    const ProcessResult rerun = run_job(runtime);
    EXPECT_EQ(rerun.exit_code, 0) << rerun.out << rerun.err;
    expect_filed_once(runtime, batch);
    expect_nothing_left(runtime.root);
    EXPECT_EQ(drive.unmount(), "");
  }
}

// Only 00_INGEST on the drive, the rest of the tree on ext4: every move is a
// copy and the removal of the original from the drive.
TEST(PulledExfat, SourcePulledMidJobThenARerunFilesEveryOriginalOnce) {
  for (const PullPoint& point :
       {PullPoint{"an original being removed", {"unlink", "/00_INGEST/clip_110", "before"}},
        PullPoint{"an original just removed", {"unlink", "/00_INGEST/clip_108", "after"}}}) {
    SCOPED_TRACE(point.label);
    MountedImage tree(FileSystem::ext4, 128);
    const DriveRuntime runtime(tree.path());
    MountedImage card(FileSystem::exfat, 32, runtime.ingest());
    const Batch batch = write_distinct_batch(runtime.ingest(), 24, 8 * KiB, 96 * KiB);
    must_run({"sync", "-f", runtime.ingest()});

    StoppedJob job(runtime.root, point.stop);
    card.pull();
    job.go_on();
    card.plug_back();

    const ProcessResult rerun = run_job(runtime);
    EXPECT_EQ(rerun.exit_code, 0) << rerun.out << rerun.err;
    expect_filed_once(runtime, batch);
    expect_nothing_left(runtime.root);
    EXPECT_EQ(card.unmount(), "");
    EXPECT_EQ(tree.unmount(), "");
  }
}

}  // namespace
}  // namespace sorvane::testing_support
