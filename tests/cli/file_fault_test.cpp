#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "batch_check.hpp"
#include "cli_runner.hpp"
#include "support/fast_temp_dir.hpp"

namespace sorvane::testing_support {
namespace {

constexpr uid_t NOBODY = 65534;

void chown_tree(const std::filesystem::path& root, uid_t owner) {
  ASSERT_EQ(::lchown(root.c_str(), owner, owner), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), owner, owner), 0) << entry.path();
  }
}

// A file this user may not read fails alone; the launcher says why on stderr
// and in the JSON, not only in the job log.
TEST(FileFaults, UnreadableFileIsCountedAndStaysWhileTheOthersAreFiled) {
  TempRuntime runtime;
  const Batch readable = write_distinct_batch(runtime.ingest(), 3, 4 * KiB, 16 * KiB);
  chown_tree(runtime.root(), NOBODY);
  const auto secret = testing_support::write_file(runtime.ingest() / "secret.mov", "root only");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);

  const ProcessResult result = run_cli(runtime.root(), {"--cli", "--json"}, UNPRIVILEGED);

  EXPECT_EQ(result.exit_code, 1) << result.err;
  const nlohmann::json json = parse_json_output(result);
  EXPECT_EQ(json["status"], "OK");
  EXPECT_EQ(json["ok"], 3);
  EXPECT_EQ(json["fail"], 1);
  // The cause reaches the user, not only the job log.
  EXPECT_EQ(json["failures"],
            nlohmann::json::parse(R"([{"err": "permission_denied", "cause": "Permission denied",
                                       "count": 1, "first_files": ["secret.mov"]}])"));
  EXPECT_NE(result.err.find("sorvane-cli: 1 files failed and stay in 00_INGEST"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("  1 permission_denied (Permission denied): secret.mov\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(read_file(secret), "root only");
  EXPECT_EQ(regular_files_under(runtime.ingest()).size(), 1u);
  const ProjectFiles project = project_files(runtime.processed());
  EXPECT_EQ(count_originals(project.backups, readable).size(), 3u);
  EXPECT_EQ(count_originals(project.copies, readable).size(), 3u);
}

// A batch larger than the disk used to be found out file by file: a copy cut
// short by the full disk, the rest filed. The room is now measured before the
// first copy: the batch is refused, exit 9, and nothing is touched. (A disk
// that fills up during a copy from elsewhere is the write-fault tests' case.)
TEST(FileFaults, BatchLargerThanTheDiskIsRefusedBeforeAnyCopy) {
  TempRuntime runtime;
  const auto big =
      testing_support::write_file(runtime.ingest() / "big.mov", random_bytes(6 << 20, 7));
  const std::uint64_t big_digest = content_digest(big);
  const Batch small = write_distinct_batch(runtime.ingest(), 3, 32 * KiB, 64 * KiB);
  const std::filesystem::path snapshot = runtime.root() / "processed-snapshot";

  // 10_PROCESSED on a 3 MiB tmpfs in a private mount namespace; the shell keeps a
  // copy of what the job left there before the namespace (and the tmpfs) goes away.
  const std::string script =
      "mount -t tmpfs -o size=3m tmpfs \"$1\" || exit 99; \"$3\" --cli --json; rc=$?; "
      "mkdir -p \"$2\" && cp -a \"$1\"/. \"$2\"/; exit $rc";
  const ProcessResult result =
      run_process({"unshare", "-m", "sh", "-c", script, "sh", runtime.processed().string(),
                   snapshot.string(), SORVANE_CLI_PATH},
                  child_environment({"KELM_RUNTIME=" + runtime.root().string()}));

  ASSERT_NE(result.exit_code, 99) << "could not mount a tmpfs: " << result.err;
  EXPECT_EQ(result.exit_code, 9) << result.err;
  EXPECT_TRUE(result.out.empty()) << result.out;
  EXPECT_EQ(content_digest(big), big_digest) << "the big file stays whole in 00_INGEST";
  EXPECT_EQ(regular_files_under(runtime.ingest()).size(), 4u);
  EXPECT_TRUE(regular_files_under(snapshot).empty()) << "nothing filed, nothing made";
}

// Files that cannot be moved out of 00_INGEST used to be copied, each twice,
// and then fail one by one. 00_INGEST is now checked before the first copy: a
// read-only mount (a write-protected card) and a folder this user may not write
// are refused with exit 10, a message naming the folder and the cause, one
// system-log line, and nothing touched.
TEST(FileFaults, IngestThatCannotBeWrittenIsRefusedBeforeAnyCopy) {
  struct Case {
    const char* name;
    bool read_only_mount;  // else: a folder this user may not write
    const char* cause;
    const char* err_word;
  };
  const Case cases[] = {
      {"read-only mount", true, "Read-only file system", "read_only_file_system"},
      {"no permission", false, "Permission denied", "permission_denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRuntime runtime;
    const Batch batch = write_distinct_batch(runtime.ingest(), 3, 4 * KiB, 16 * KiB);
    ProcessResult result;
    if (c.read_only_mount) {
      // 00_INGEST bound read-only onto itself in a private mount namespace.
      const std::string script =
          "mount --bind \"$1\" \"$1\" && mount -o remount,ro,bind \"$1\" || exit 99; "
          "exec \"$2\" --cli --json";
      result = run_process(
          {"unshare", "-m", "sh", "-c", script, "sh", runtime.ingest().string(), SORVANE_CLI_PATH},
          child_environment({"KELM_RUNTIME=" + runtime.root().string()}));
    } else {
      chown_tree(runtime.root(), NOBODY);
      ASSERT_EQ(::lchown(runtime.ingest().c_str(), 0, 0), 0);
      result = run_cli(runtime.root(), {"--cli", "--json"}, UNPRIVILEGED);
    }

    ASSERT_NE(result.exit_code, 99) << "could not mount: " << result.err;
    EXPECT_EQ(result.exit_code, 10) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_NE(result.err.find(runtime.ingest().string() + ": " + c.cause), std::string::npos)
        << result.err;
    EXPECT_EQ(regular_files_under(runtime.ingest()).size(), batch.size());
    EXPECT_TRUE(regular_files_under(runtime.processed()).empty()) << "nothing filed, nothing made";
    EXPECT_NE(read_file(runtime.system_log())
                  .find("JOB_REFUSED reason=ingest_read_only err=" + std::string(c.err_word)),
              std::string::npos);
  }
}

TEST(FileFaults, BackupMoveAcrossFileSystemsKeepsBytesAndTimes) {
  TempRuntime runtime;
  const FastTempDir shm(runtime.root());
  const std::filesystem::path& elsewhere = shm.path();
  std::filesystem::remove(runtime.processed());
  std::filesystem::create_directory_symlink(elsewhere, runtime.processed());
  const Batch batch = write_distinct_batch(runtime.ingest(), 3, 64 * KiB, 256 * KiB);
  std::map<std::string, timespec> mtimes;
  long nanoseconds = 123456789;
  for (const auto& file : regular_files_under(runtime.ingest())) {
    const timespec times[2] = {{1000000000, 0}, {1000000000, nanoseconds++}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    mtimes[file.filename().string()] = times[1];
  }

  const ProcessResult result = run_cli(runtime.root(), {"--cli", "--json"});

  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(std::filesystem::is_empty(runtime.ingest()));
  const ProjectFiles project = project_files(elsewhere);
  EXPECT_EQ(count_originals(project.backups, batch).size(), 3u);
  EXPECT_EQ(count_originals(project.copies, batch).size(), 3u);
  for (const auto& file : project.backups) {
    const timespec kept = modification_time(file);
    const timespec original = mtimes.at(file.filename().string());
    EXPECT_EQ(kept.tv_sec, original.tv_sec) << file;
    EXPECT_EQ(kept.tv_nsec, original.tv_nsec) << file;
  }
}

}  // namespace
}  // namespace sorvane::testing_support
