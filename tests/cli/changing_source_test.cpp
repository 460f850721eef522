#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "batch_check.hpp"
#include "cli_runner.hpp"
#include "preloaded_runtime.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool logs_have(const TempRuntime& runtime, const std::string& text) {
  for (const fs::path& log : regular_files_under(runtime.root() / "90_LOGS")) {
    if (read_file(log).find(text) != std::string::npos) return true;
  }
  return false;
}

// A file appended to inside the rename that moves it into the backup (another
// program writing to it at that moment), on one file system and across two: the
// file fails, its category copy is taken back, and the original stays in
// 00_INGEST, whole, with what was appended; the rest of the batch is filed.
TEST(ChangingSource, FileAppendedToDuringItsMoveIsNotFiled) {
  for (const bool across : {false, true}) {
    SCOPED_TRACE(across ? "across file systems" : "one file system");
    KilledRuntime tree(across);
    const TempRuntime& runtime = tree.runtime;
    write_distinct_batch(runtime.ingest(), 3, 4 * KiB, 16 * KiB);
    const std::string before = read_file(runtime.ingest() / "clip_101.mov");

    const ProcessResult result =
        run_process(cli_command({"--cli", "--json"}),
                    environment_with(runtime, {"LD_PRELOAD=" SORVANE_APPEND_AT_CALL_PATH,
                                               "SORVANE_TEST_APPEND_PATH=/__FILES_BACKUP/clip_101",
                                               "SORVANE_TEST_APPEND_BYTES= and what came after"}));

    EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
    EXPECT_EQ(names_in(runtime.ingest()), std::vector<std::string>{"clip_101.mov"});
    EXPECT_TRUE(read_file(runtime.ingest() / "clip_101.mov") == before + " and what came after")
        << "the original in 00_INGEST is not whole";
    const fs::path project = only_project_folder(runtime.processed());
    const std::vector<std::string> others{"clip_100.mov", "clip_102.mov"};
    EXPECT_EQ(names_in(project / "_VIDEOS"), others);
    EXPECT_EQ(names_in(project / "__FILES_BACKUP"), others);
    EXPECT_TRUE(logs_have(runtime, "FAIL file=clip_101.mov err=source_changed"));
  }
}

// A delivery still arriving when the job runs: a writer holds the file open and
// appends to it every few milliseconds all through the job. It is never filed
// short: it is refused and stays in 00_INGEST; the rest of the batch is filed.
TEST(ChangingSource, FileStillBeingWrittenIsRefused) {
  TempRuntime runtime;
  write_distinct_batch(runtime.ingest(), 4, 64 * KiB, 256 * KiB);
  const fs::path growing = runtime.ingest() / "arriving.mov";
  const int fd = ::open(growing.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::atomic<bool> done{false};
  std::size_t written = 0;
  std::jthread writer([&] {
    const std::string chunk(4 * KiB, 'f');
    while (!done) {
      if (::write(fd, chunk.data(), chunk.size()) > 0) written += chunk.size();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });

  const ProcessResult result = run_cli(runtime.root(), {"--cli", "--json"});
  done = true;
  writer.join();
  ::close(fd);

  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_EQ(names_in(runtime.ingest()), std::vector<std::string>{"arriving.mov"});
  EXPECT_EQ(fs::file_size(growing), written);
  const fs::path project = only_project_folder(runtime.processed());
  EXPECT_EQ(names_in(project / "_VIDEOS").size(), 4u);
  EXPECT_EQ(names_in(project / "__FILES_BACKUP").size(), 4u);
  EXPECT_TRUE(logs_have(runtime, "FAIL file=arriving.mov err=source_changed"));
}

// A file a process holds open for writing, though it writes nothing while the
// job runs (a recorder paused mid-take): neither its copy nor its move sees it
// change, yet it is refused, as one still arriving.
TEST(ChangingSource, FileHeldOpenForWritingIsRefused) {
  TempRuntime runtime;
  write_distinct_batch(runtime.ingest(), 3, 4 * KiB, 8 * KiB);
  const fs::path held = runtime.ingest() / "take_7.mov";
  const int fd = ::open(held.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string bytes(8 * KiB, 'r');
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));

  const ProcessResult result = run_cli(runtime.root(), {"--cli", "--json"});
  ::close(fd);

  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_EQ(names_in(runtime.ingest()), std::vector<std::string>{"take_7.mov"});
  const fs::path project = only_project_folder(runtime.processed());
  EXPECT_EQ(names_in(project / "_VIDEOS").size(), 3u);
  EXPECT_TRUE(logs_have(runtime, "FAIL file=take_7.mov err=source_changed"));
}

// Names of one file (hard links) in one batch: filing one name changes the file
// the others share (its link count and change time), yet every name is filed,
// on one file system (renames) and across two (copies and deletes).
TEST(ChangingSource, EveryHardLinkedNameIsFiled) {
  for (const bool across : {false, true}) {
    for (const std::size_t names : {2u, 3u}) {
      SCOPED_TRACE(std::to_string(names) + (across ? " names across" : " names on one"));
      KilledRuntime tree(across);
      const TempRuntime& runtime = tree.runtime;
      write_distinct_batch(runtime.ingest(), 2, 4 * KiB, 8 * KiB);
      const std::string take = std::string(256 * KiB, 't');
      std::vector<std::string> filed{"clip_100.mov", "clip_101.mov", "h1.mov"};
      write_file(runtime.ingest() / "h1.mov", take);
      for (std::size_t n = 2; n <= names; ++n) {
        filed.push_back("h" + std::to_string(n) + ".mov");
        fs::create_hard_link(runtime.ingest() / "h1.mov", runtime.ingest() / filed.back());
      }

      const ProcessResult result = run_cli(runtime.root(), {"--cli", "--json"});

      EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
      EXPECT_TRUE(fs::is_empty(runtime.ingest()));
      const fs::path project = only_project_folder(runtime.processed());
      EXPECT_EQ(names_in(project / "_VIDEOS"), filed);
      EXPECT_EQ(names_in(project / "__FILES_BACKUP"), filed);
      for (std::size_t n = 1; n <= names; ++n) {
        const std::string name = "h" + std::to_string(n) + ".mov";
        EXPECT_TRUE(read_file(project / "_VIDEOS" / name) == take) << name;
        EXPECT_TRUE(read_file(project / "__FILES_BACKUP" / name) == take) << name;
      }
    }
  }
}

}  // namespace
}  // namespace sorvane::testing_support
