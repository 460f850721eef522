// Mirror destinations on real drives: the runtime tree on an ext4 image, an
// exFAT and an NTFS mirror through their FUSE drivers. Every file is on every
// destination byte for byte under one name; a kill -9 at any step of a file,
// a mirror pulled mid-job, or a mirror that cannot take the batch leaves every
// original once and no stray copy anywhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/batch_check.hpp"
#include "drives/drive_runtime.hpp"
#include "drives/mounted_image.hpp"
#include "drives/power_cut_drive.hpp"
#include "drives/stopped_job.hpp"
#include "support/file_tree.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;

constexpr int EXIT_MIRROR_REFUSED = 11;

// The runtime tree on ext4, with an exFAT and an NTFS drive beside it.
class MirrorDrives : public ::testing::Test {
 protected:
  MountedImage tree{FileSystem::ext4, 128};
  MountedImage exfat{FileSystem::exfat, 64};
  MountedImage ntfs{FileSystem::ntfs, 64};
  DriveRuntime runtime{tree.path()};

  std::string mirrors() const { return exfat.path().string() + ":" + ntfs.path().string(); }

  ProcessResult run_job_mirrored() {
    return run_process(cli_command({"--cli", "--json"}),
                       environment_with(runtime.root, {"KELM_MIRRORS=" + mirrors()}));
  }
};

// A mirror's category copies: everything in its batch folders but logs and history.
std::vector<fs::path> mirror_copies(const fs::path& mirror) {
  std::vector<fs::path> copies;
  for (const fs::path& file : regular_files_under(mirror)) {
    const std::string folder = file.parent_path().filename().string();
    if (folder != "logs" && folder != "ascmhl") copies.push_back(file);
  }
  return copies;
}

// Every original of the batch once among the mirror's copies, and nothing else
// there (a partial copy, a temporary, an empty reservation fail the count).
void expect_mirrored_once(const fs::path& mirror, const Batch& batch) {
  const auto counts = count_originals(mirror_copies(mirror), batch);
  EXPECT_EQ(counts.size(), batch.size()) << mirror;
  for (const auto& [digest, count] : counts) {
    EXPECT_EQ(count, 1) << batch.at(digest) << " on " << mirror << " " << count << " times";
  }
}

// Folder and name of each copy, below its batch folder.
std::set<std::string> copy_names(const std::vector<fs::path>& copies) {
  std::set<std::string> names;
  for (const fs::path& copy : copies) {
    names.insert(copy.parent_path().filename().string() + "/" + copy.filename().string());
  }
  return names;
}

TEST_F(MirrorDrives, OneBatchLandsOnEveryDriveUnderOneNameAndEachVerifies) {
  Batch filed = write_usual_batch(runtime.ingest(), 1);
  const ProcessResult first = run_job_mirrored();
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  const fs::path project = parse_json_output(first)["project_root"].get<std::string>();
  // The same names again: "__DUP" names, the same on every drive (a later
  // minute lands in a folder of its own, which shows the same).
  const Batch again = write_usual_batch(runtime.ingest(), 2);
  filed.insert(again.begin(), again.end());
  const ProcessResult second = run_job_mirrored();
  ASSERT_EQ(second.exit_code, 0) << second.out << second.err;

  expect_filed_once(runtime, filed);
  const std::set<std::string> project_names = copy_names(project_files(runtime.processed()).copies);
  for (const fs::path& mirror : {exfat.path(), ntfs.path()}) {
    SCOPED_TRACE(mirror);
    expect_mirrored_once(mirror, filed);
    EXPECT_EQ(copy_names(mirror_copies(mirror)), project_names);
    EXPECT_FALSE(fs::exists(mirror / project.filename() / "__FILES_BACKUP"));
  }
  for (const fs::path& folder :
       {project, exfat.path() / project.filename(), ntfs.path() / project.filename()}) {
    const ProcessResult verified = run_cli(runtime.root, {"--cli", "--verify", folder.string()});
    EXPECT_EQ(verified.exit_code, 0) << folder << verified.out << verified.err;
  }
  EXPECT_EQ(exfat.unmount(), "");
  EXPECT_EQ(ntfs.unmount(), "");
}

// A kill -9 at each step of filing one file across the drives, then a rerun:
// every original once in the project and once on each mirror, nothing else on
// any of them.
TEST_F(MirrorDrives, KillAtEachStepThenRerunLeavesEveryOriginalOnceEverywhere) {
  struct Step {
    const char* label;
    const char* call;
    const char* path;
    const char* when;
  };
  // The project's copy is linked in (ext4); the mirrors', on FUSE drives, are
  // renamed onto a reserved name relative to their folder: the first such
  // rename of a file is the exFAT mirror's.
  const std::vector<Step> steps = {
      {"the project's copy named", "linkat", "clip_103", "after"},
      {"the first mirror's name reserved", "renameat", "clip_103", "before"},
      {"the first mirror's copy named", "renameat", "clip_103", "after"},
      {"every copy named, the original not yet in the backup", "renameat2",
       "/__FILES_BACKUP/clip_103", "before"},
      {"the original just moved into the backup", "renameat2", "/__FILES_BACKUP/clip_103", "after"},
  };
  int round = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    const DriveRuntime here(tree.path() / std::to_string(round));
    const fs::path first = exfat.path() / std::to_string(round);
    const fs::path second = ntfs.path() / std::to_string(round++);
    fs::create_directories(first);
    fs::create_directories(second);
    const std::string mirrors = "KELM_MIRRORS=" + first.string() + ":" + second.string();
    const Batch batch = write_distinct_batch(here.ingest(), 6, 64 * KiB, 256 * KiB);
    const ProcessResult killed = run_process(
        cli_command({"--cli", "--json"}),
        environment_with(here.root, {std::string("LD_PRELOAD=") + SORVANE_KILL_AT_CALL_PATH,
                                     mirrors, std::string("SORVANE_TEST_KILL_CALL=") + step.call,
                                     std::string("SORVANE_TEST_KILL_PATH=") + step.path,
                                     std::string("SORVANE_TEST_KILL_WHEN=") + step.when}));
    ASSERT_EQ(killed.term_signal, SIGKILL) << "the kill did not land: " << killed.err;

    const ProcessResult rerun =
        run_process(cli_command({"--cli", "--json"}), environment_with(here.root, {mirrors}));
    // 4 (nothing to file) when the kill came at the batch's last file.
    EXPECT_TRUE(rerun.exit_code == 0 || rerun.exit_code == 4) << rerun.out << rerun.err;
    expect_filed_once(here, batch);
    expect_mirrored_once(first, batch);
    expect_mirrored_once(second, batch);
  }
}

// The exFAT mirror pulled mid-job (its FUSE driver killed): the job ends with
// the files not yet filed in 00_INGEST, writes nothing onto the bare mount
// point, and a rerun once the drive is back files the rest onto every drive.
TEST_F(MirrorDrives, AMirrorPulledMidJobLeavesTheRestInIngestAndARerunCompletes) {
  const Batch batch = write_distinct_batch(runtime.ingest(), 24, 8 * KiB, 96 * KiB);
  must_run({"sync", "-f", runtime.ingest()});
  StoppedJob job(runtime.root, {"renameat", "clip_110", "before"}, {"KELM_MIRRORS=" + mirrors()});
  const fs::path mount_point = exfat.path();
  exfat.pull();
  const ProcessResult pulled = job.go_on();
  EXPECT_NE(pulled.exit_code, 0) << pulled.out << pulled.err;
  EXPECT_TRUE(fs::is_empty(mount_point)) << "written onto the bare mount point";
  expect_batch_consistent(runtime.ingest(), runtime.processed(), batch);
  EXPECT_FALSE(fs::is_empty(runtime.ingest())) << "the files after the pull stay";

  exfat.plug_back();
  const ProcessResult rerun = run_job_mirrored();
  EXPECT_EQ(rerun.exit_code, 0) << rerun.out << rerun.err;
  expect_filed_once(runtime, batch);
  expect_mirrored_once(ntfs.path(), batch);
  // What the pulled driver never wrote is lost from the exFAT drive; every file
  // the rerun filed is there.
  const auto on_exfat = count_originals(mirror_copies(exfat.path()), batch);
  for (const auto& [digest, count] : on_exfat) EXPECT_LE(count, 1) << batch.at(digest);
}

// A mirror that cannot be written, or has no room for the batch, is refused
// before anything is touched, with its own exit status.
TEST_F(MirrorDrives, AReadOnlyOrFullMirrorIsRefusedTouchingNothing) {
  const Batch batch = write_distinct_batch(runtime.ingest(), 4, 512 * KiB, 1024 * KiB);
  MountedImage small(FileSystem::tmpfs, 1);
  MountedImage locked(FileSystem::ext4, 16);
  must_run({"mount", "-o", "remount,ro", locked.path()});
  for (const auto& [label, mirror, reason] :
       {std::tuple{"full", small.path(), "mirror_not_enough_room"},
        std::tuple{"read-only", locked.path(), "mirror_not_writable"}}) {
    SCOPED_TRACE(label);
    const ProcessResult refused = run_process(
        cli_command({"--cli", "--json"}),
        environment_with(runtime.root,
                         {"KELM_MIRRORS=" + exfat.path().string() + ":" + mirror.string()}));
    EXPECT_EQ(refused.exit_code, EXIT_MIRROR_REFUSED) << refused.out << refused.err;
    EXPECT_NE(refused.err.find(mirror.string()), std::string::npos) << refused.err;
    EXPECT_EQ(regular_files_under(runtime.ingest()).size(), batch.size());
    EXPECT_TRUE(fs::is_empty(runtime.processed()));
    EXPECT_TRUE(fs::is_empty(exfat.path()));
    EXPECT_NE(read_file(runtime.system_log()).find(std::string("JOB_REFUSED reason=") + reason),
              std::string::npos);
  }
  must_run({"mount", "-o", "remount,rw", locked.path()});
}

// 00_INGEST on a card of its own: an original whose second read, from the
// card, differs from the first (a reader that flips a bit) keeps its place on
// the card, and none of its copies stays on any drive. A FUSE drive keeps no
// inode numbers, so the job knows a file there by its size and modification
// time: the byte flipped below, its time put back, stands for a read that
// differs, not for a file changed.
TEST_F(MirrorDrives, AnOriginalThatReadsDifferentlyTheSecondTimeStaysOnItsCard) {
  MountedImage card(FileSystem::exfat, 32, runtime.ingest());
  const Batch batch = write_distinct_batch(runtime.ingest(), 6, 64 * KiB, 256 * KiB);
  const fs::path flipped = runtime.ingest() / "clip_103.mov";
  must_run({"sync", "-f", runtime.ingest()});
  StoppedJob job(runtime.root, {"renameat2", "/__FILES_BACKUP/clip_103", "before"},
                 {"KELM_MIRRORS=" + mirrors()});
  struct stat before {};
  ASSERT_EQ(::stat(flipped.c_str(), &before), 0);
  const int fd = ::open(flipped.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  char byte = 0;
  ASSERT_EQ(::pread(fd, &byte, 1, 1000), 1);
  byte = static_cast<char>(byte ^ 0x10);
  ASSERT_EQ(::pwrite(fd, &byte, 1, 1000), 1);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);

  const ProcessResult ended = job.go_on();
  EXPECT_EQ(ended.exit_code, 1) << ended.out << ended.err;
  const nlohmann::json json = parse_json_output(ended);
  EXPECT_EQ(json["ok"], 5);
  EXPECT_EQ(json["fail"], 1);
  EXPECT_TRUE(fs::exists(flipped)) << "the original left its card";
  EXPECT_NE(read_file(json["job_log"].get<std::string>())
                .find("FAIL file=clip_103.mov err=source_read_differs"),
            std::string::npos);
  for (const fs::path& root : {runtime.processed(), exfat.path(), ntfs.path()}) {
    for (const fs::path& file : regular_files_under(root)) {
      EXPECT_EQ(file.filename().string().find("clip_103"), std::string::npos) << file;
    }
  }
}

// A power cut across both drives while a mirrored job files (the job stopped,
// both disks' states taken, then let go on): the next job, on what the cut
// left and with the same mirror, settles the project folder and the mirror's
// batch folder first, then files every original once onto both, and each
// verifies.
TEST(MirrorPowerCut, TheNextJobSettlesTheMirrorTooAndFilesEveryOriginalOnce) {
  // Each cut comes right after the mirror's file system committed its names (a
  // flush by another program does that at any moment): the mirror then holds
  // copies whose originals the cut kept in 00_INGEST.
  const std::vector<std::pair<const char*, StopPoint>> moments = {
      {"every copy named, the original not yet moved",
       {"renameat2", "/__FILES_BACKUP/clip_140", "before"}},
      {"an original just moved", {"renameat2", "/__FILES_BACKUP/clip_120", "after"}},
  };
  for (const auto& [name, point] : moments) {
    SCOPED_TRACE(name);
    PowerCutDrive tree(256);
    PowerCutDrive mirror(256);
    const DriveRuntime runtime(tree.path());
    const Batch batch = write_distinct_batch(runtime.ingest(), 60, 4 * KiB, 1024 * KiB);
    must_run({"sync", "-f", runtime.ingest()});

    std::optional<CutDrive> tree_cut;
    std::optional<CutDrive> mirror_cut;
    {
      StoppedJob job(runtime.root, point, {"KELM_MIRRORS=" + mirror.path().string()});
      must_run({"sync", "-f", mirror.path()});
      tree_cut = tree.cut();
      mirror_cut = mirror.cut();
      EXPECT_EQ(job.go_on().exit_code, 0);
    }

    const DriveRuntime on_clone(tree_cut->path());
    const fs::path mirror_clone = mirror_cut->path();
    const ProcessResult rerun =
        run_process(cli_command({"--cli", "--json"}),
                    environment_with(on_clone.root, {"KELM_MIRRORS=" + mirror_clone.string()}));
    EXPECT_TRUE(rerun.exit_code == 0 || rerun.exit_code == 4) << rerun.out << rerun.err;
    expect_filed_once(on_clone, batch);
    expect_mirrored_once(mirror_clone, batch);
    for (const auto& folder : fs::directory_iterator(mirror_clone)) {
      if (folder.path().filename() == "lost+found") continue;
      const ProcessResult verified =
          run_cli(on_clone.root, {"--cli", "--verify", folder.path().string()});
      EXPECT_EQ(verified.exit_code, 0)
          << folder.path() << verified.out << verified.err << read_file(on_clone.system_log());
    }
  }
}

}  // namespace
}  // namespace sorvane::testing_support
