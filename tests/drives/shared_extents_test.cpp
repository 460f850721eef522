#include <fcntl.h>
#include <linux/fiemap.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cli/batch_check.hpp"
#include "cli/cli_runner.hpp"
#include "drives/drive_runtime.hpp"
#include "drives/mounted_image.hpp"
#include "fileops/file_ops.hpp"
#include "folders/file_name.hpp"
#include "mhl/file_hash.hpp"
#include "mhl/hash_format.hpp"
#include "mhl/hash_text.hpp"
#include "mhl/recorded_files.hpp"
#include "mhl/verify.hpp"
#include "support/file_tree.hpp"
#include "support/job_runtime.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;

// Where a file's data lies on its device, from FIEMAP (its delayed writes flushed
// first), and whether the file system says those blocks are shared.
struct Extent {
  std::uint64_t logical;
  std::uint64_t physical;
  std::uint64_t length;
  bool shared;
  bool operator==(const Extent&) const = default;
};

// FS_IOC_FIEMAP, as <linux/fs.h> defines it (that header's BLOCK_SIZE macro
// would clash with a name of the history's).
constexpr unsigned long FIEMAP_REQUEST = _IOWR('f', 11, struct fiemap);

std::vector<Extent> extents_of(const fs::path& file) {
  constexpr std::size_t kMaxExtents = 256;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), file.string());
  const std::size_t bytes = sizeof(fiemap) + kMaxExtents * sizeof(fiemap_extent);
  const auto storage = std::make_unique<std::uint64_t[]>(bytes / sizeof(std::uint64_t) + 1);
  auto* map = reinterpret_cast<fiemap*>(storage.get());
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = kMaxExtents;
  const int got = ::ioctl(fd, FIEMAP_REQUEST, map);
  const int err = errno;
  ::close(fd);
  if (got != 0) throw std::system_error(err, std::generic_category(), "FIEMAP " + file.string());
  std::vector<Extent> extents;
  for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
    const fiemap_extent& extent = map->fm_extents[i];
    extents.push_back({extent.fe_logical, extent.fe_physical, extent.fe_length,
                       (extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0});
  }
  return extents;
}

// Whether two files are one set of blocks: the same extents, each marked shared.
bool share_blocks(const fs::path& a, const fs::path& b) {
  const std::vector<Extent> of_a = extents_of(a);
  if (of_a.empty() || of_a != extents_of(b)) return false;
  for (const Extent& extent : of_a) {
    if (!extent.shared) return false;
  }
  return true;
}

std::uint64_t free_bytes(const fs::path& mount) {
  ::sync();
  struct statvfs info {};
  if (::statvfs(mount.c_str(), &info) != 0) throw std::runtime_error("statvfs " + mount.string());
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::uint64_t allocated_bytes(const fs::path& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

std::string xxh64_of(const fs::path& file) {
  return mhl::hash_text(mhl::HashFormat::xxh64,
                        mhl::hash_file(file, {mhl::HashFormat::xxh64}).front());
}

// 3 MiB with data at 1 MiB and in its last bytes, holes elsewhere.
fs::path write_sparse_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
  const std::string data = random_bytes(64 * KiB, 99);
  const bool written = ::pwrite(fd, data.data(), data.size(), 1 << 20) == 64 * KiB &&
                       ::pwrite(fd, data.data(), data.size(), (3 << 20) - 64 * KiB) == 64 * KiB;
  ::close(fd);
  if (!written) throw std::runtime_error("cannot write " + path.string());
  return path;
}

// The usual delivery, a file large enough to be copied beside its writer and read
// back on the naming thread, and a file with holes.
Batch write_batch(const fs::path& ingest) {
  Batch batch = write_usual_batch(ingest, 3);
  const fs::path big = write_file(ingest / "big.MOV", random_bytes(24 * MiB, 5));
  batch.emplace(content_digest(big), "big.MOV");
  const fs::path sparse = write_sparse_file(ingest / "disk.img");
  batch.emplace(content_digest(sparse), "disk.img");
  return batch;
}

struct FileSystemCase {
  FileSystem fs;
  bool shares_extents;  // the file system clones within itself
};

class SharedExtents : public ::testing::TestWithParam<FileSystemCase> {
 protected:
  // 320 MiB: above the smallest XFS mkfs.xfs makes; the image is sparse.
  MountedImage image{GetParam().fs, 320};
};

// A checked job as a new user runs it. Where the file system shares extents, each
// category copy is a clone of its original, now in the backup: one set of blocks
// (the free space hardly drops), hashed from the one read of the original, which
// is what the history records; the job log says how many files share. Where it
// does not (ext4), every copy is a second set of blocks and the log says nothing
// new.
TEST_P(SharedExtents, CheckedJobFilesEveryFileAndItsCopySharesTheBackupsBlocks) {
  const DriveRuntime runtime(image.path());
  const Batch batch = write_batch(runtime.ingest());
  std::map<std::string, std::string> digests;  // by name, read before the job
  std::uint64_t batch_bytes = 0;
  for (const fs::path& file : regular_files_under(runtime.ingest())) {
    digests[file.filename().string()] = xxh64_of(file);
    batch_bytes += allocated_bytes(file);
  }
  const std::uint64_t free_before = free_bytes(image.path());

  const ProcessResult filed = run_job(runtime);

  ASSERT_EQ(filed.exit_code, 0) << filed.out << filed.err;
  const nlohmann::json json = parse_json_output(filed);
  ASSERT_EQ(json["ok"], batch.size());
  expect_filed_once(runtime, batch);
  const fs::path project = json["project_root"].get<std::string>();
  const ProjectFiles files = project_files(runtime.processed());
  ASSERT_EQ(files.copies.size(), batch.size());
  for (const fs::path& copy : files.copies) {
    EXPECT_EQ(share_blocks(copy, project / "__FILES_BACKUP" / copy.filename()),
              GetParam().shares_extents)
        << copy;
  }
  const std::uint64_t used = free_before - free_bytes(image.path());
  if (GetParam().shares_extents) {
    EXPECT_LT(used, batch_bytes / 4) << "the copies took blocks of their own";
  } else {
    EXPECT_GE(used, batch_bytes);
  }

  const ProcessResult verified = run_cli(runtime.root, {"--cli", "--verify", project.string()});
  EXPECT_EQ(verified.exit_code, 0) << verified.out << verified.err;
  std::size_t recorded_copies = 0;
  for (const mhl::RecordedFile& file :
       mhl::recorded_files(mhl::check_history(project).generations)) {
    const std::string folder = file.path.parent_path().string();
    if (folder == "logs" || folder == "ascmhl") continue;
    ASSERT_EQ(file.hashes.size(), 1u) << file.path;
    EXPECT_EQ(file.hashes[0].value, digests.at(file.path.filename().string())) << file.path;
    if (folder != "__FILES_BACKUP") ++recorded_copies;
  }
  EXPECT_EQ(recorded_copies, batch.size());

  const std::vector<std::string> lines = log_messages(json["job_log"].get<std::string>());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(),
            "[INFO] [folders_module] JOB_END ok=" + std::to_string(batch.size()) + " fail=0");
  const std::string shared_line =
      "[INFO] [folders_module] COPY_SHARED_EXTENTS files=" + std::to_string(batch.size());
  if (GetParam().shares_extents) {
    EXPECT_EQ(lines[lines.size() - 2], shared_line);
  } else {
    for (const std::string& line : lines) EXPECT_EQ(line.find("COPY_SHARED_EXTENTS"), line.npos);
  }
}

// With a mirror on a drive of its own (tmpfs), each original's one read hashes it
// and writes the mirror's copy whole, while the category copy still shares the
// backup's blocks where the file system can; both folders verify.
TEST_P(SharedExtents, WithAMirrorTheCategoryCopyStillSharesAndTheMirrorCopyIsWhole) {
  const DriveRuntime runtime(image.path());
  const MountedImage mirror(FileSystem::tmpfs, 64);
  const Batch batch = write_batch(runtime.ingest());

  const ProcessResult filed =
      run_process(cli_command({"--cli", "--json"}),
                  child_environment({"KELM_RUNTIME=" + runtime.root.string(),
                                     "KELM_MIRRORS=" + mirror.path().string()}));

  ASSERT_EQ(filed.exit_code, 0) << filed.out << filed.err;
  const nlohmann::json json = parse_json_output(filed);
  ASSERT_EQ(json["ok"], batch.size());
  expect_filed_once(runtime, batch);
  const fs::path project = json["project_root"].get<std::string>();
  for (const fs::path& copy : project_files(runtime.processed()).copies) {
    EXPECT_EQ(share_blocks(copy, project / "__FILES_BACKUP" / copy.filename()),
              GetParam().shares_extents)
        << copy;
  }
  std::vector<fs::path> mirrored;
  for (const fs::path& file : regular_files_under(mirror.path())) {
    const std::string folder = file.parent_path().filename().string();
    if (folder != "logs" && folder != "ascmhl") mirrored.push_back(file);
  }
  for (const auto& [digest, count] : count_originals(mirrored, batch)) {
    EXPECT_EQ(count, 1) << batch.at(digest);
  }
  EXPECT_EQ(mirrored.size(), batch.size());
  for (const fs::path& folder : {project, mirror.path() / project.filename()}) {
    const ProcessResult verified = run_cli(runtime.root, {"--cli", "--verify", folder.string()});
    EXPECT_EQ(verified.exit_code, 0) << folder << verified.out << verified.err;
  }
  const std::vector<std::string> lines = log_messages(json["job_log"].get<std::string>());
  const std::string shared_line =
      "[INFO] [folders_module] COPY_SHARED_EXTENTS files=" + std::to_string(batch.size());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), shared_line) != lines.end(),
            GetParam().shares_extents);
}

// A fault between a copy's read and the disk (the test's stand-in for a bad cable
// or driver, spoiling every buffer from the second chunk of a file on) is caught on
// ext4, where the bytes pass through the job on their way to the copy: the large
// file fails and stays in 00_INGEST. A clone writes no byte, so there is nothing
// for such a fault to spoil: the hook is never called, every file is filed whole
// and the project verifies. What the history records is still what the original
// held: the digest comes from reading the original, whose blocks the copy is.
TEST_P(SharedExtents, AFaultOnTheWayToTheDiskIsCaughtOrFindsNothingToSpoil) {
  const JobRuntime runtime(image.path());
  setenv("KELM_REPORT", "off", 1);
  const std::string big = random_bytes(2 * MiB, 11);
  write_file(runtime.ingest() / "big.MOV", big);
  write_file(runtime.ingest() / "small.wav", random_bytes(40 * KiB, 12));
  int spoiled = 0;
  JobTestHooks hooks;
  hooks.write_fault = [&spoiled](std::span<char> bytes, std::uint64_t offset) {
    if (offset < 128 * KiB || bytes.empty()) return;
    bytes[0] ^= 0x01;
    ++spoiled;
  };

  const JobResult result = result_of(run_with_hooks(hooks));
  unsetenv("KELM_REPORT");

  const fs::path project(*result.project_root);
  if (GetParam().shares_extents) {
    EXPECT_EQ(spoiled, 0);
    EXPECT_EQ(result.ok, 2u);
    EXPECT_EQ(read_file(project / "_VIDEOS/big.MOV"), big);
  } else {
    EXPECT_GT(spoiled, 0);
    EXPECT_EQ(result.ok, 1u);
    EXPECT_EQ(result.fail, 1u);
    EXPECT_EQ(read_file(runtime.ingest() / "big.MOV"), big);
    EXPECT_FALSE(fs::exists(project / "_VIDEOS/big.MOV"));
  }
  const mhl::VerifyReport report =
      mhl::run_verification(mhl::plan_verification(project), {"v-test", 0, {}});
  EXPECT_EQ(report.status, mhl::VerifyStatus::all_match) << report.result;
}

// What a checked copy's check hears, kept whole: its digest is every byte fed
// since the last one, so it shows what was read, and how often.
class RecordingCheck : public ContentCheck {
 public:
  void reset() noexcept override { fed_.clear(); }
  void update(const void* data, std::size_t size) noexcept override {
    fed_.append(static_cast<const char*>(data), size);
    if (on_update) on_update();
  }
  std::string digest() override {
    ++digests;
    return std::exchange(fed_, {});
  }
  void about_to_write(std::span<char>, std::uint64_t) noexcept override { ++writes; }

  std::function<void()> on_update;
  int digests = 0;
  int writes = 0;

 private:
  std::string fed_;
};

// A checked copy that shares extents hears the source's bytes once, holes as
// zeros, and is not read back (one digest; a copy through the job takes a second
// one from its read-back); it names the clone as such. Sizes on either side of
// where the read-back moves to the naming thread.
TEST_P(SharedExtents, CheckedCopyIsHashedFromOneReadOfTheSource) {
  const fs::path dir = image.path() / "_FILES";
  fs::create_directories(dir);
  struct Source {
    fs::path path;
    std::string bytes;
  };
  const std::string sparse_bytes = [&] {
    const fs::path path = write_sparse_file(image.path() / "disk.img");
    return read_file(path);
  }();
  const std::vector<Source> sources = {
      {write_file(image.path() / "small.txt", random_bytes(300 * KiB, 1)), ""},
      {write_file(image.path() / "large.txt", random_bytes(3 * MiB, 2)), ""},
      {image.path() / "disk.img", sparse_bytes}};
  for (const Source& source : sources) {
    const std::string bytes = source.bytes.empty() ? read_file(source.path) : source.bytes;
    RecordingCheck check;
    const CopiedFile copied =
        copy_to_free_name(source.path, dir, dup_names(source.path.filename()), {}, {}, {}, &check);

    EXPECT_EQ(copied.digest, bytes) << source.path;
    EXPECT_EQ(read_file(copied.path), bytes) << source.path;
    EXPECT_EQ(copied.shared_extents, GetParam().shares_extents) << source.path;
    EXPECT_EQ(check.digests, GetParam().shares_extents ? 1 : 2) << source.path;
    EXPECT_EQ(check.writes > 0, !GetParam().shares_extents) << source.path;
    EXPECT_EQ(share_blocks(copied.path, source.path), GetParam().shares_extents) << source.path;
  }
}

// The source written to while it is hashed for its clone: the clone holds the
// bytes from before, the digest partly the ones after, so no copy is made.
TEST_P(SharedExtents, SourceChangedWhileHashedGivesNoCopy) {
  const fs::path dir = image.path() / "_VIDEOS";
  fs::create_directories(dir);
  const fs::path source = write_file(image.path() / "clip.mov", random_bytes(1 * MiB, 3));
  // The file's time stamp then moves with the write, however coarse the clock.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  RecordingCheck check;
  bool written = false;
  check.on_update = [&source, &written] {
    if (std::exchange(written, true)) return;
    const int fd = ::open(source.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, "X", 1, 512 * KiB), 1);
    ::close(fd);
  };

  try {
    copy_to_free_name(source, dir, dup_names(source.filename()), {}, {}, {}, &check);
    ADD_FAILURE() << "a copy of a changing source was made";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::device_or_resource_busy) << error.what();
  }
  EXPECT_TRUE(written);
  EXPECT_TRUE(fs::is_empty(dir));
}

INSTANTIATE_TEST_SUITE_P(Drives, SharedExtents,
                         ::testing::Values(FileSystemCase{FileSystem::xfs, true},
                                           FileSystemCase{FileSystem::btrfs, true},
                                           FileSystemCase{FileSystem::ext4, false}),
                         [](const auto& info) { return std::string(name_of(info.param.fs)); });

}  // namespace
}  // namespace sorvane::testing_support
