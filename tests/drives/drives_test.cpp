#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch_check.hpp"
#include "cli/cli_runner.hpp"
#include "cli/preloaded_runtime.hpp"
#include "drives/drive_runtime.hpp"
#include "drives/mounted_image.hpp"
#include "fileops/drive_watch.hpp"
#include "support/file_tree.hpp"
#include "support/temp_dir.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;

class OnEachFileSystem : public ::testing::TestWithParam<FileSystem> {};

// A batch with the usual names is filed whole and verifies; a second batch of the
// same names gets "__DUP" names; the drive unmounts right after.
TEST_P(OnEachFileSystem, FilesABatchVerifiesItAndGivesDupNames) {
  MountedImage image(GetParam(), 64);
  files_batches_with_dup_names(image.path());
  EXPECT_EQ(image.unmount(), "") << "the drive is still busy after the runs";
}

// A kill -9 at one exact point of filing a file (kill_at_call.cpp), then a rerun:
// every original is filed exactly once, and the rerun takes back what the killed
// job left (temporaries and empty reservations on file systems that need them).
TEST_P(OnEachFileSystem, KillMidBatchThenRerunFilesEveryOriginalOnce) {
  std::vector<KillPoint> points = {{"renameat2", "/__FILES_BACKUP/clip_103", "before"}};
  if (GetParam() == FileSystem::exfat || GetParam() == FileSystem::ntfs) {
    // Between a name's reservation and the rename onto it (exFAT has no links;
    // a FUSE drive keeps no inode numbers to tell a file's two names by).
    // A category copy is named relative to its open folder.
    points.push_back({"renameat", "clip_103", "before"});
    points.push_back({"renameat", "/__FILES_BACKUP/clip_103", "before"});
  } else {
    // Through /proc/self/fd where the file was unnamed, else relative to its
    // open folder: either way the category copy is the first link to it.
    points.push_back({"linkat", "clip_103", "after"});
  }
  MountedImage image(GetParam(), 64);
  kill_mid_batch_then_rerun(image.path(), points);
  EXPECT_EQ(image.unmount(), "") << "the drive is still busy after the runs";
}

TEST_P(OnEachFileSystem, FailedFileLeavesNoCopyAndARerunFilesItOnce) {
  MountedImage image(GetParam(), 64);
  failed_file_leaves_no_copy(image.path());
  EXPECT_EQ(image.unmount(), "") << "the drive is still busy after the runs";
}

INSTANTIATE_TEST_SUITE_P(Drives, OnEachFileSystem,
                         ::testing::Values(FileSystem::ext4, FileSystem::tmpfs, FileSystem::exfat,
                                           FileSystem::ntfs),
                         [](const auto& info) { return std::string(name_of(info.param)); });

// 00_INGEST on tmpfs, the rest on exFAT: every file is filed across the two but
// the names exFAT cannot hold, which fail with their own word, leave nothing in
// the project and stay whole in 00_INGEST. Two names that differ in case only
// both get filed: exFAT does not tell them apart, so one gets a "__DUP" name.
TEST(OnExfat, AcrossFileSystemsARefusedNameFailsCleanly) {
  MountedImage drive(FileSystem::exfat, 64);
  DriveRuntime runtime(drive.path());  // exFAT holds no links: 00_INGEST is a mount point
  MountedImage ingest(FileSystem::tmpfs, 16, runtime.ingest());
  Batch good = write_usual_batch(runtime.ingest(), 7);
  const fs::path lower = testing_support::write_file(runtime.ingest() / "a001.mov", "other case");
  good.emplace(content_digest(lower), "a001.mov");
  Batch refused;
  for (const char* name : {"bad:name.mov", "what?.wav", "quote\".txt"}) {
    const fs::path file = testing_support::write_file(runtime.ingest() / name, name);
    refused.emplace(content_digest(file), name);
  }

  const ProcessResult result = run_job(runtime);
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  const nlohmann::json json = parse_json_output(result);
  EXPECT_EQ(json["ok"], good.size());
  EXPECT_EQ(json["fail"], refused.size());
  const std::string job_log = read_file(json["job_log"].get<std::string>());
  for (const auto& [digest, name] : refused) {
    EXPECT_NE(job_log.find("FAIL file=" + name + " err=name_refused"), std::string::npos)
        << name << "\n"
        << job_log;
  }
  // The refused originals, whole, are all that is left in 00_INGEST.
  const auto left = count_originals(regular_files_under(runtime.ingest()), refused);
  EXPECT_EQ(regular_files_under(runtime.ingest()).size(), refused.size());
  EXPECT_EQ(left.size(), refused.size());
  // The project holds the good files once each, and nothing else.
  const ProjectFiles project = project_files(runtime.processed());
  for (const auto* files : {&project.copies, &project.backups}) {
    const auto counts = count_originals(*files, good);
    EXPECT_EQ(counts.size(), good.size());
  }
  const ProcessResult verified =
      run_cli(runtime.root, {"--cli", "--verify", json["project_root"].get<std::string>()});
  EXPECT_EQ(verified.exit_code, 0) << verified.out << verified.err;
  EXPECT_EQ(ingest.unmount(), "");
  EXPECT_EQ(drive.unmount(), "");
}

// A batch larger than the free space is refused before the first copy, touching
// nothing; the need doubles when 00_INGEST is on another file system (the
// backups are copies then). A batch that fits is filed.
TEST(OnExfat, RefusesABatchThatDoesNotFitTouchingNothing) {
  struct Case {
    const char* label;
    bool ingest_across;
    std::size_t files;
  };
  for (const Case& c : {Case{"same file system", false, 3}, Case{"across", true, 2}}) {
    SCOPED_TRACE(c.label);
    MountedImage drive(FileSystem::exfat, 32);
    DriveRuntime runtime(drive.path());
    std::optional<MountedImage> other;
    if (c.ingest_across) other.emplace(FileSystem::tmpfs, 32, runtime.ingest());
    // 9 MiB each: three do not fit beside themselves on 32 MiB, nor do two
    // copied twice; one fits either way.
    Batch batch;
    for (std::size_t i = 0; i < c.files; ++i) {
      const fs::path file = testing_support::write_file(
          runtime.ingest() / ("big_" + std::to_string(i) + ".mov"), random_bytes(9 * MiB, 40 + i));
      batch.emplace(content_digest(file), file.filename().string());
    }

    const ProcessResult refused = run_job(runtime);
    EXPECT_EQ(refused.exit_code, 9) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("the batch needs "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(" bytes free; nothing was touched"), std::string::npos)
        << refused.err;
    EXPECT_NE(
        read_file(runtime.system_log())
            .find("[WARNING] [folders_module] JOB_REFUSED reason=not_enough_room needed_bytes="),
        std::string::npos);
    EXPECT_TRUE(fs::is_empty(runtime.processed()));
    EXPECT_FALSE(fs::exists(runtime.root / "90_LOGS/jobs") &&
                 !fs::is_empty(runtime.root / "90_LOGS/jobs"));
    const auto still = count_originals(regular_files_under(runtime.ingest()), batch);
    EXPECT_EQ(still.size(), batch.size());

    for (std::size_t i = 1; i < c.files; ++i)
      fs::remove(runtime.ingest() / ("big_" + std::to_string(i) + ".mov"));
    const ProcessResult fits = run_job(runtime);
    EXPECT_EQ(fits.exit_code, 0) << fits.out << fits.err;
    EXPECT_TRUE(regular_files_under(runtime.ingest()).empty());
    if (other) {
      EXPECT_EQ(other->unmount(), "");
    }
    EXPECT_EQ(drive.unmount(), "");
  }
}

// A drive taken away, or another file system mounted in its place, is gone,
// named by its source and mount point; a folder removed from a drive still
// there is not.
TEST(DriveWatch, TellsADriveGoneFromAFolderRemoved) {
  TempDir base;
  const fs::path point = base / "drive";
  std::optional<MountedImage> drive;
  drive.emplace(FileSystem::tmpfs, 8, point);
  fs::create_directories(point / "rt/10_PROCESSED");
  const DriveWatch watch({point / "rt", point / "rt/10_PROCESSED"});
  EXPECT_NO_THROW(watch.require_present());

  fs::remove_all(point / "rt");
  std::this_thread::sleep_for(DriveWatch::LOOK_EVERY);  // the next look is not skipped
  EXPECT_NO_THROW(watch.require_present()) << "a removed folder is no drive gone";

  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "another mounted in its place" : "unmounted");
    drive.emplace(FileSystem::tmpfs, 8, point);
    const DriveWatch again({point});
    drive.reset();
    std::optional<MountedImage> other;
    if (replaced) other.emplace(FileSystem::tmpfs, 8, point);
    try {
      again.require_present();
      ADD_FAILURE() << "the drive is gone";
    } catch (const DriveGone& gone) {
      EXPECT_EQ(gone.drive(), "tmpfs mounted at " + point.string());
      EXPECT_NE(std::string(gone.what()).find("tmpfs mounted at " + point.string()),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace sorvane::testing_support
