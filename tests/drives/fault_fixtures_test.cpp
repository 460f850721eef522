// The fixtures that model real faults, checked for being what they claim: a
// share with the limits of one, a drive that really is pulled and comes back,
// and a power cut whose clone is a mountable disk the next job can read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "cli/batch_check.hpp"
#include "drives/drive_runtime.hpp"
#include "drives/mounted_image.hpp"
#include "drives/power_cut_drive.hpp"
#include "drives/sshfs_share.hpp"
#include "drives/stopped_job.hpp"
#include "support/file_tree.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;

// The limits the filing must cope with on a share, and a drop that leaves the
// bare mount point: if the share were a plain folder, the share tests would
// prove nothing.
TEST(ShareFixture, HasTheLimitsOfAShareAndDropsToABareFolder) {
  SshfsShare share;
  ASSERT_TRUE(share.mounted());
  const fs::path file = testing_support::write_file(share.path() / "a", "bytes");
  EXPECT_TRUE(fs::exists(share.exported() / "a")) << "the share does not serve its folder";

  errno = 0;
  EXPECT_LT(::open(share.path().c_str(), O_TMPFILE | O_RDWR, 0600), 0);
  EXPECT_EQ(errno, EOPNOTSUPP);
  ASSERT_EQ(::link(file.c_str(), (share.path() / "b").c_str()), 0) << std::strerror(errno);
  struct stat first {};
  struct stat second {};
  ASSERT_EQ(::stat(file.c_str(), &first), 0);
  ASSERT_EQ(::stat((share.path() / "b").c_str(), &second), 0);
  EXPECT_NE(first.st_ino, second.st_ino) << "a link's new name keeps the inode number";
  EXPECT_EQ(first.st_mtim.tv_nsec, 0) << "times are kept in whole seconds";

  share.drop();
  EXPECT_TRUE(wait_until([&] { return !share.mounted(); })) << "the mount outlived the drop";
  EXPECT_TRUE(fs::is_directory(share.path()));
  EXPECT_TRUE(fs::is_empty(share.path()));
}

// A pulled exFAT drive loses what its driver had not written; checked and
// plugged back, it holds what was flushed before the pull.
TEST(PulledDriveFixture, KillsTheDriverAndComesBackChecked) {
  MountedImage drive(FileSystem::exfat, 32);
  const fs::path mount = drive.path();
  const fs::path kept = testing_support::write_file(mount / "kept.bin", random_bytes(64 * KiB, 1));
  const std::uint64_t kept_digest = content_digest(kept);
  must_run({"sync", "-f", kept});

  drive.pull();
  EXPECT_FALSE(is_mount_point(mount));
  drive.plug_back();
  ASSERT_TRUE(is_mount_point(mount));
  EXPECT_EQ(content_digest(mount / "kept.bin"), kept_digest);
  EXPECT_EQ(drive.unmount(), "");
}

// A cut in the middle of a checked job, the clone checked and mounted: every
// original is whole in 00_INGEST or __FILES_BACKUP there, while the live job goes
// on to its end undisturbed.
TEST(PowerCutFixture, CutMidJobLeavesEveryOriginalOnTheClone) {
  PowerCutDrive drive(128);
  const DriveRuntime runtime(drive.path());
  const Batch batch = write_distinct_batch(runtime.ingest(), 60, 4 * KiB, 256 * KiB);
  // The delivery is on the disk before the job: the cut tests the job, not the copy in.
  must_run({"sync", "-f", runtime.ingest()});

  StoppedJob job(runtime.root, {"renameat2", "/__FILES_BACKUP/clip_130"});
  const CutDrive cut = drive.cut();
  const ProcessResult ended = job.go_on();
  EXPECT_EQ(ended.exit_code, 0) << ended.out << ended.err;

  const DriveRuntime on_clone(cut.path());
  std::vector<fs::path> held = regular_files_under(on_clone.ingest());
  const ProjectFiles project = project_files(on_clone.processed());
  held.insert(held.end(), project.backups.begin(), project.backups.end());
  const auto counts = count_originals(held, batch);
  EXPECT_EQ(counts.size(), batch.size()) << cut.fsck_output;
  // The cut came mid-batch: some files were still in 00_INGEST.
  EXPECT_FALSE(regular_files_under(on_clone.ingest()).empty());
}

}  // namespace
}  // namespace sorvane::testing_support
