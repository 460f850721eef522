#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "folders/job.hpp"
#include "folders/running_mark.hpp"
#include "mhl/verify.hpp"
#include "support/job_runtime.hpp"

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using testing_support::entry_names;
using testing_support::JobRuntime;
using testing_support::log_messages;
using testing_support::read_file;
using testing_support::result_of;
using testing_support::write_file;
using Names = std::vector<std::string>;

std::string field(const std::string& tag, const std::string& value) {
  return tag + " " + std::to_string(value.size()) + ":" + value + "\n";
}

bool has_line(const Names& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What a power cut leaves of a checked job that had named its copies: no
// history, the running mark, a copy whose bytes never reached the disk (zeros
// under its name, its original's time kept), one that did, and one whose
// original never moved into the backup; and beside them a file of the user's
// that the job did not make. The next job settles each before it files anything.
TEST(InterruptedJob, TheNextJobTakesBackOrMakesAgainWhatACutLeftHalfDone) {
  JobRuntime runtime;
  write_file(runtime.ingest() / "A.mov", "first take");
  write_file(runtime.ingest() / "B.mov", "second take");
  const fs::path project(*result_of(run()).project_root);
  // The cut came before the history, and the copy of A never reached the disk.
  fs::remove_all(project / "ascmhl");
  const fs::path damaged = project / "_VIDEOS/A.mov";
  const auto original_time = fs::last_write_time(damaged);
  write_file(damaged, std::string(10, '\0'));
  fs::last_write_time(damaged, original_time);
  // A file the user put there, named as a copy of D would be, even of its time.
  write_file(project / "_VIDEOS/D.mov", "a file of the user's");
  write_file(runtime.ingest() / "D.mov", "the user's delivery");
  fs::last_write_time(project / "_VIDEOS/D.mov", fs::last_write_time(runtime.ingest() / "D.mov"));
  // C was copied and named; its move into the backup was lost.
  write_file(runtime.ingest() / "C.mov", "third take");
  write_file(project / "_VIDEOS/C.mov", "third take");
  write_file(fs::path(runtime.root()) / "system/job.running",
             "sorvane running 1\n" + field("project", project.filename().string()) +
                 field("hash", "xxh64"));

  const JobResult rerun = result_of(run());

  const Names system = log_messages(runtime.system_log());
  const std::string name = project.filename().string();
  const std::string line = "[WARNING] [folders_module] INTERRUPTED_JOB_";
  EXPECT_TRUE(
      has_line(system, line + "COPY_REMOVED file=_VIDEOS/A.mov reason=damaged project=" + name));
  EXPECT_TRUE(has_line(system, line +
                                   "COPY_MADE file=_VIDEOS/A.mov from=__FILES_BACKUP/A.mov "
                                   "project=" +
                                   name));
  EXPECT_TRUE(has_line(system, line +
                                   "COPY_REMOVED file=_VIDEOS/C.mov reason=original_in_ingest "
                                   "project=" +
                                   name));
  EXPECT_TRUE(has_line(system, line +
                                   "UNCHECKED file=_VIDEOS/D.mov "
                                   "reason=not_a_copy_of_its_original project=" +
                                   name));
  EXPECT_EQ(read_file(project / "_VIDEOS/D.mov"), "a file of the user's") << "not the job's";
  EXPECT_EQ(read_file(project / "_VIDEOS/A.mov"), "first take");
  EXPECT_EQ(read_file(project / "_VIDEOS/B.mov"), "second take");
  EXPECT_FALSE(fs::exists(runtime.root() / "system/job.running"));

  // The rerun filed C once (in the project folder of its minute), and the cut
  // job's folder checks out, nothing in it new.
  EXPECT_EQ(rerun.ok, 2u);
  EXPECT_TRUE(entry_names(runtime.ingest()).empty());
  const mhl::VerifyReport report =
      mhl::run_verification(mhl::plan_verification(project), {"v-test", 0, {}});
  EXPECT_EQ(report.status, mhl::VerifyStatus::all_match) << report.result;
  EXPECT_TRUE(report.new_files.empty()) << report.new_files.front();
}

// A job that ends in order leaves no mark, so the next one checks nothing.
TEST(InterruptedJob, AJobThatEndsInOrderLeavesNoMark) {
  JobRuntime runtime;
  write_file(runtime.ingest() / "A.mov", "take");
  result_of(run());
  EXPECT_FALSE(fs::exists(detail::RunningMark::file_in(runtime.root() / "system")));
}

}  // namespace
}  // namespace sorvane
