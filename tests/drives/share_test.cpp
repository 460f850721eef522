// Filing onto a share mounted with sshfs over 127.0.0.1: no unnamed files, no
// no-replace rename, links whose new name gets another inode number, whole
// seconds for times. With the mount's default options and with reconnect.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drives/drive_runtime.hpp"
#include "drives/sshfs_share.hpp"
#include "drives/stopped_job.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;

class OnShare : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(OnShare, FilesABatchVerifiesItAndGivesDupNames) {
  SshfsShare share(GetParam());
  files_batches_with_dup_names(share.path());
}

TEST_P(OnShare, KillMidBatchThenRerunFilesEveryOriginalOnce) {
  SshfsShare share(GetParam());
  // A share keeps no inode numbers: names are made by an exclusive reservation
  // and a rename onto it, for the category copy and for the original.
  kill_mid_batch_then_rerun(share.path(), {
                                              {"renameat2", "/__FILES_BACKUP/clip_103", "before"},
                                              {"renameat", "clip_103", "before"},
                                              {"renameat", "clip_103", "after"},
                                              {"renameat", "/__FILES_BACKUP/clip_103", "before"},
                                          });
}

TEST_P(OnShare, FailedFileLeavesNoCopyAndARerunFilesItOnce) {
  SshfsShare share(GetParam());
  failed_file_leaves_no_copy(share.path());
}

// A default mount ends when its connection drops and leaves the bare mount
// point, a plain local folder: the job writes nothing there (no logs, no
// project folder, no history). It ends at once with a message that names the
// share, not a path on it.
TEST(OnDroppedShare, JobEndsAtOnceAndLeavesTheBareMountPointUntouched) {
  SshfsShare share;
  const DriveRuntime runtime(share.path());
  write_distinct_batch(runtime.ingest(), 40, 4 * KiB, 32 * KiB);

  StoppedJob job(runtime.root, {"renameat2", "/__FILES_BACKUP/clip_110"});
  share.drop();
  ASSERT_TRUE(wait_until([&] { return !share.mounted(); })) << "the mount outlived the drop";
  const ProcessResult ended = job.go_on();

  EXPECT_NE(ended.exit_code, 0) << ended.out << ended.err;
  EXPECT_NE(ended.err.find("127.0.0.1:" + share.exported().string()), std::string::npos)
      << ended.err;
  EXPECT_EQ(ended.err.find("90_LOGS"), std::string::npos) << ended.err;
  std::vector<fs::path> written;
  for (const auto& entry : fs::recursive_directory_iterator(share.path())) {
    written.push_back(entry.path());
  }
  for (const fs::path& path : written) ADD_FAILURE() << "written on the bare mount point: " << path;
}

INSTANTIATE_TEST_SUITE_P(Shares, OnShare,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"reconnect"}),
                         [](const auto& info) {
                           return info.param.empty() ? std::string("default") : info.param[0];
                         });

}  // namespace
}  // namespace sorvane::testing_support
