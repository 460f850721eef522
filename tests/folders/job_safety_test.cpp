#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "folders/job.hpp"
#include "support/fast_temp_dir.hpp"
#include "support/job_runtime.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

bool contains(const Names& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Runs a job whose hook between copy and move requests the stop; returns the
// result its cancellation carries.
JobResult run_until_cancelled(const std::function<void(const fs::path&)>& hook,
                              std::stop_source& stop) {
  const JobOutcome outcome = run_with_hooks(between_copy_and_move(hook), stop.get_token());
  EXPECT_TRUE(outcome.cancelled()) << "not cancelled";
  return outcome.result;
}

class JobSafety : public ::testing::Test {
 protected:
  fs::path project() const { return runtime.processed() / entry_names(runtime.processed()).at(0); }
  Names job_lines() const {
    return log_messages(runtime.jobs_log_dir() / entry_names(runtime.jobs_log_dir()).at(0));
  }
  // 00_INGEST on /dev/shm (a tmpfs), so that the backup is a move across file systems.
  void put_ingest_on_another_file_system() {
    fs::remove(runtime.ingest());
    fs::create_directory_symlink(shm_.emplace(runtime.processed()).path(), runtime.ingest());
  }

  JobRuntime runtime;
  std::optional<FastTempDir> shm_;
};

// A job started while another runs (here from inside the first one's progress
// report, through a file description of its own) is refused before it touches
// anything, naming the process that holds the lock.
TEST_F(JobSafety, SecondJobIsRefusedNamingTheHolder) {
  write_file(runtime.ingest() / "a.mov", "a");
  write_file(runtime.ingest() / "b.mov", "b");
  long holder = -1;
  std::string lock_file;
  const JobResult result = result_of(run([&](std::size_t current, std::size_t) {
    if (current != 1) return;
    const JobOutcome second = run();
    ASSERT_TRUE(second.refusal) << "the second job was not refused";
    const auto& refused = std::get<AnotherJobRunning>(*second.refusal);
    holder = refused.holder_pid;
    lock_file = refused.lock_file.string();
  }));

  EXPECT_EQ(holder, ::getpid());
  EXPECT_EQ(lock_file, (runtime.root() / "system/job.lock").string());
  EXPECT_EQ(result.ok, 2u);
  EXPECT_EQ(entry_names(runtime.processed()).size(), 1u);
  EXPECT_EQ(entry_names(runtime.jobs_log_dir()).size(), 1u) << "the refused job wrote a job log";
  EXPECT_EQ(entry_names(project() / "__FILES_BACKUP"), (Names{"a.mov", "b.mov"}));
  EXPECT_TRUE(contains(log_messages(runtime.system_log()),
                       "[WARNING] [folders_module] JOB_REFUSED reason=another_job_running "
                       "holder_pid=" +
                           std::to_string(::getpid())));
  EXPECT_EQ(result_of(run()).status, JobStatus::nofiles) << "the lock is released when a job ends";
}

// The file moved into the backup must be the one whose bytes were copied. A file
// saved over (a new file renamed onto its name) or appended to between the copy
// and the move fails with its own word; its copy is taken back and the file, as
// it now is, stays for the next run.
TEST_F(JobSafety, FileChangedBetweenCopyAndMoveFailsAndItsCopyIsTakenBack) {
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> change;
    const char* left_in_ingest;
  };
  const std::vector<Case> cases = {
      {"saved over",
       [](const fs::path& file) {
         write_file(file.parent_path() / ".new", "new take");
         fs::rename(file.parent_path() / ".new", file);
       },
       "new take"},
      {"appended to", [](const fs::path& file) { write_file(file, "old take and more"); },
       "old take and more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    JobRuntime fresh;
    const fs::path file = write_file(fresh.ingest() / "take.mov", "old take");
    const JobResult result = result_of(run_with_hooks(between_copy_and_move(c.change)));

    EXPECT_EQ(result.ok, 0u);
    EXPECT_EQ(result.fail, 1u);
    const fs::path project(result.project_root.value());
    EXPECT_TRUE(entry_names(project / "_VIDEOS").empty());
    EXPECT_TRUE(entry_names(project / "__FILES_BACKUP").empty());
    EXPECT_EQ(read_file(file), c.left_in_ingest);
    EXPECT_TRUE(contains(log_messages(result.job_log),
                         "[ERROR] [folders_engine] FAIL file=take.mov err=source_changed"));
  }
}

// Sets or clears the immutable flag (root on ext4); false where it cannot.
bool set_immutable(const fs::path& file, bool on) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// An original that cannot leave 00_INGEST leaves no copy behind, on the same
// file system (a refused rename) and across file systems (a refused delete
// after the backup copy was made).
TEST_F(JobSafety, OriginalThatCannotMoveLeavesNoCopy) {
  for (const bool across : {false, true}) {
    SCOPED_TRACE(across ? "across file systems" : "same file system");
    JobRuntime fresh;
    std::optional<FastTempDir> shm;
    if (across) {
      fs::remove(fresh.ingest());
      fs::create_directory_symlink(shm.emplace(fresh.processed()).path(), fresh.ingest());
    }
    const fs::path file = write_file(fresh.ingest() / "stuck.wav", "audio");
    write_file(fresh.ingest() / "fine.wav", "fine");
    if (!set_immutable(file, true)) GTEST_SKIP() << "no immutable flag here (needs root, ext4)";

    const JobResult result = result_of(run());
    set_immutable(file, false);

    EXPECT_EQ(result.ok, 1u);
    EXPECT_EQ(result.fail, 1u);
    const fs::path project(result.project_root.value());
    EXPECT_EQ(entry_names(project / "_AUDIO"), (Names{"fine.wav"}));
    EXPECT_EQ(entry_names(project / "__FILES_BACKUP"), (Names{"fine.wav"}));
    EXPECT_EQ(read_file(file), "audio");
    EXPECT_TRUE(
        contains(log_messages(result.job_log),
                 "[ERROR] [folders_engine] FAIL file=stuck.wav err=operation_not_permitted"));
  }
}

// Once a file's copy is made, a stop lets its move across file systems finish:
// the file ends in the backup, the next one is named in the log and stays, and
// the cancelled job says what it filed.
TEST_F(JobSafety, StopAfterACopyFinishesTheMoveAcrossFileSystems) {
  put_ingest_on_another_file_system();
  if (IsSkipped()) return;
  for (const char* name : {"a.mov", "b.mov", "c.mov"}) {
    write_file(runtime.ingest() / name, std::string(4 << 20, name[0]));
  }
  std::stop_source stop;
  std::string first;
  const auto stop_at_first_move = [&](const fs::path& file) {
    if (first.empty()) first = file.filename().string();
    stop.request_stop();
  };

  const JobResult partial = run_until_cancelled(stop_at_first_move, stop);

  EXPECT_EQ(partial.status, JobStatus::cancelled);
  EXPECT_EQ(partial.ok, 1u);
  EXPECT_EQ(partial.fail, 0u);
  EXPECT_EQ(entry_names(project() / "__FILES_BACKUP"), (Names{first}));
  EXPECT_EQ(entry_names(project() / "_VIDEOS"), (Names{first}));
  EXPECT_EQ(fs::file_size(project() / "__FILES_BACKUP" / first), std::uintmax_t{4} << 20);
  Names left = entry_names(runtime.ingest());
  ASSERT_EQ(left.size(), 2u);
  const Names lines = job_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[lines.size() - 2] ==
                  "[WARNING] [folders_module] CANCELLED file=" + left[0] + " files_left=2" ||
              lines[lines.size() - 2] ==
                  "[WARNING] [folders_module] CANCELLED file=" + left[1] + " files_left=2")
      << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "[INFO] [folders_module] JOB_END ok=1 fail=0");
}

// A stop while the first original moves: the copies named ahead of it are taken
// back and their files stay in 00_INGEST. One that cannot be removed (its folder
// made immutable) keeps the note of the files in hand, and the rerun takes it back
// and files every file once.
TEST_F(JobSafety, StopTakesBackTheCopiesNamedAheadOfTheMoves) {
  for (const bool removable : {true, false}) {
    SCOPED_TRACE(removable ? "copies removable" : "copies that cannot be removed");
    JobRuntime fresh;
    const Names names = {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"};
    for (const std::string& name : names) write_file(fresh.ingest() / name, "audio " + name);
    std::stop_source stop;
    fs::path audio;
    std::string first;
    const auto stop_at_first_move = [&](const fs::path& file) {
      if (!first.empty()) return;
      first = file.filename().string();
      audio = fs::path(fresh.processed()) / entry_names(fresh.processed()).at(0) / "_AUDIO";
      // The naming thread names the copies of the files after this one meanwhile.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (entry_names(audio).size() < names.size() &&
             std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (!removable) {
        EXPECT_TRUE(set_immutable(audio, true)) << "needs root and ext4";
      }
      stop.request_stop();
    };

    const JobResult partial = run_until_cancelled(stop_at_first_move, stop);
    if (!removable) set_immutable(audio, false);

    EXPECT_EQ(partial.ok, 1u);
    EXPECT_EQ(entry_names(fresh.ingest()).size(), names.size() - 1);
    EXPECT_EQ(entry_names(audio).size(), removable ? 1u : names.size());
    const fs::path note = fresh.root() / "system/job.inhand";
    EXPECT_EQ(fs::file_size(note) == 0, removable);

    const JobResult rerun = result_of(run());
    EXPECT_EQ(rerun.ok, names.size() - 1);
    EXPECT_EQ(entry_names(audio), names);
    EXPECT_EQ(entry_names(audio.parent_path() / "__FILES_BACKUP"), names);
    EXPECT_TRUE(fs::is_empty(fresh.ingest()));
  }
}

std::string attribute_of(const fs::path& file, const char* name) {
  std::string value(65536, '\0');
  const ssize_t size = ::getxattr(file.c_str(), name, value.data(), value.size());
  return size < 0 ? std::string("<none>") : value.substr(0, static_cast<std::size_t>(size));
}

// Across file systems the backup is made by a copy, and the original is then
// deleted: the backup must carry its extended attributes and ACL. One the target
// refuses (ext4 keeps no 10,000-byte value) is named in a WARNING line. The
// category copy carries the user.* ones it can.
TEST_F(JobSafety, BackupAcrossFileSystemsKeepsExtendedAttributesAndTheAcl) {
  put_ingest_on_another_file_system();
  if (IsSkipped()) return;
  const fs::path file = write_file(runtime.ingest() / "a.mov", "frames");
  const std::string big(10000, 'x');
  ASSERT_EQ(::setxattr(file.c_str(), "user.note", "kept", 4, 0), 0);
  ASSERT_EQ(::setxattr(file.c_str(), "trusted.mark", "root", 4, 0), 0);
  ASSERT_EQ(::setxattr(file.c_str(), "user.big", big.data(), big.size(), 0), 0);
  ASSERT_EQ(std::system(("setfacl -m u:65534:r '" + file.string() + "'").c_str()), 0);
  const std::string acl = attribute_of(file, "system.posix_acl_access");
  ASSERT_NE(acl, "<none>");
  struct stat fs_of_target {};
  ASSERT_EQ(::stat(runtime.processed().c_str(), &fs_of_target), 0);

  const JobResult result = result_of(run());

  EXPECT_EQ(result.ok, 1u);
  const fs::path backup = project() / "__FILES_BACKUP/a.mov";
  const fs::path copy = project() / "_VIDEOS/a.mov";
  EXPECT_EQ(attribute_of(backup, "user.note"), "kept");
  EXPECT_EQ(attribute_of(backup, "trusted.mark"), "root");
  EXPECT_EQ(attribute_of(backup, "system.posix_acl_access"), acl);
  EXPECT_EQ(attribute_of(copy, "user.note"), "kept");
  EXPECT_EQ(attribute_of(copy, "trusted.mark"), "<none>");
  EXPECT_EQ(attribute_of(copy, "system.posix_acl_access"), "<none>");
  const Names lines = job_lines();
  const bool big_kept = attribute_of(backup, "user.big") == big;
  EXPECT_EQ(contains(lines,
                     "[WARNING] [folders_engine] METADATA_NOT_KEPT file=a.mov "
                     "attribute=user.big err=no_space_on_device"),
            !big_kept);
  EXPECT_FALSE(big_kept) << "the target kept a 10,000-byte value: the refusal is not tested";
}

}  // namespace
}  // namespace sorvane::testing_support
