#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/logger.hpp"
#include "folders/job.hpp"
#include "support/job_runtime.hpp"

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using testing_support::JobRuntime;
using testing_support::result_of;

// What this process holds open under root: descriptors and its working folder.
std::vector<std::string> held_under(const fs::path& root) {
  const std::string prefix = fs::canonical(root).string() + "/";
  std::vector<std::string> held;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    const std::string target = fs::read_symlink(entry.path(), ignored).string();
    if (target.starts_with(prefix)) held.push_back(target);
  }
  const std::string cwd = fs::current_path().string() + "/";
  if (cwd.starts_with(prefix)) held.push_back("working folder " + cwd);
  return held;
}

// The window stays open after a run and writes to the system log (a preview, a
// notice): none of that may keep the runtime tree's drive busy, or the desktop
// cannot eject it.
TEST(JobEnd, LeavesNoFileOfTheRuntimeTreeOpen) {
  JobRuntime runtime;
  testing_support::write_file(runtime.ingest() / "A001.MOV", "video");
  testing_support::write_file(runtime.ingest() / "notes.txt", "text");
  const JobResult result = result_of(run());
  ASSERT_EQ(result.ok, 2u);
  EXPECT_EQ(held_under(runtime.root()), std::vector<std::string>{});

  log("INFO", "ui_controller", "PREVIEW after the run", runtime.root());
  EXPECT_EQ(held_under(runtime.root()), std::vector<std::string>{});
}

}  // namespace
}  // namespace sorvane
