/*
 * Runs whole jobs through the CheckedJob fixture and compares what each leaves behind: the
 * returned JobResult, the log lines and the files on disk. A test puts files into the ingest
 * folder, runs the job, then reads the project folder named by the result, where the recorded
 * paths are held against a fresh walk of the disk. Some runs go through hooks that spoil a write
 * or occupy a path while the job is under way. The hash and verify choices are read from the
 * environment, which the whole process shares, so a test that sets one unsets it after its run.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "folders/copy_check_choice.hpp"
#include "folders/job.hpp"
#include "mhl/file_hash.hpp"
#include "mhl/hash_format.hpp"
#include "mhl/hash_text.hpp"
#include "mhl/recorded_files.hpp"
#include "mhl/verify.hpp"
#include "support/job_runtime.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Every file under the project folder outside ascmhl/, as '/'-separated relative paths.
Names files_outside_history(const fs::path& project) {
  Names files;
  for (auto it = fs::recursive_directory_iterator(project);
       it != fs::recursive_directory_iterator(); ++it) {
    // Turning the recursion off keeps the walk out of ascmhl/, and continue still advances the
    // iterator to the next sibling. Only the last name is compared, so an entry called ascmhl is
    // skipped at any depth.
    if (it->path().filename() == "ascmhl") {
      it.disable_recursion_pending();
      continue;
    }
    // is_regular_file() follows links, so a link to a file is listed too, while folders are not.
    if (it->is_regular_file()) files.push_back(it->path().lexically_relative(project).string());
  }
  // Directory order is unspecified, so the list is sorted to be comparable with ==.
  std::sort(files.begin(), files.end());
  return files;
}

// Keeps the order it is given: comparing the outcome with files_outside_history therefore also
// requires the recorded files to come in sorted order.
Names recorded_paths(const std::vector<mhl::RecordedFile>& recorded) {
  Names paths;
  for (const mhl::RecordedFile& file : recorded) paths.push_back(file.path.string());
  return paths;
}

// Matches a whole line, not a part of one, so callers must spell out the level and module prefix
// as well.
bool contains(const Names& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class CheckedJob : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for every test, so each one starts with a JobRuntime of its
  // own.
  JobRuntime runtime;

  fs::path ingest_file(const std::string& name, const std::string& content) {
    return write_file(runtime.ingest() / name, content);
  }
};

// The history records every file the job placed, each with the hash of its bytes
// on the disk, and nothing outside ascmhl/ is left unrecorded.
TEST_F(CheckedJob, HistoryRecordsExactlyTheFilesPlacedWithTheirHashes) {
  ingest_file("A001.MOV", "video");
  ingest_file("notes.txt", "text");

  const JobResult result = result_of(run());

  ASSERT_EQ(result.fail, 0u);
  // Fatal, because the optional is dereferenced below; on failure the history's own error is
  // printed as the reason.
  ASSERT_TRUE(result.manifest) << result.history_error.value_or("");
  EXPECT_FALSE(result.history_error);
  EXPECT_EQ(result.copy_check, "xxh64");
  const fs::path project(*result.project_root);
  const fs::path manifest(*result.manifest);
  EXPECT_EQ(manifest.parent_path(), project / "ascmhl");
  EXPECT_TRUE(std::regex_match(
      manifest.filename().string(),
      std::regex("0001_" + project.filename().string() + R"(_\d{4}-\d\d-\d\d_\d{6}Z\.mhl)")));

  const mhl::HistoryCheck history = mhl::check_history(project);
  ASSERT_FALSE(history.has_problems());
  ASSERT_EQ(history.generations.size(), 1u);
  EXPECT_EQ(history.generations[0].process.process, mhl::Process::transfer);
  const std::vector<mhl::RecordedFile> recorded = mhl::recorded_files(history.generations);
  // The project's copy of the log keeps the file name of the one result.job_log names, so only
  // that name is carried over to logs/.
  const std::string job_log_copy = "logs/" + fs::path(result.job_log).filename().string();
  ASSERT_TRUE(result.report);
  const std::string report = "logs/" + fs::path(*result.report).filename().string();
  ASSERT_TRUE(result.report_pdf);
  const std::string report_pdf = "logs/" + fs::path(*result.report_pdf).filename().string();
  // Two ingest files give four paths, one in the category and one in the backup for each; the log
  // copy, the report and its PDF make seven. Capital letters sort before the underscore, so _FILES
  // and _VIDEOS come ahead of __FILES_BACKUP.
  EXPECT_EQ(recorded_paths(recorded),
            (Names{"_FILES/notes.txt", "_VIDEOS/A001.MOV", "__FILES_BACKUP/A001.MOV",
                   "__FILES_BACKUP/notes.txt", job_log_copy, report, report_pdf}));
  // Works in both directions: a file on disk without a record fails, and so does a record without
  // its file.
  EXPECT_EQ(recorded_paths(recorded), files_outside_history(project));
  for (const mhl::RecordedFile& file : recorded) {
    ASSERT_EQ(file.hashes.size(), 1u) << file.path;
    EXPECT_EQ(file.hashes[0].format, mhl::HashFormat::xxh64);
    EXPECT_EQ(file.hashes[0].action, mhl::HashAction::original);
    // The hash is computed afresh from the file in the project, so the record is held against the
    // bytes on disk and not against a value the job reported.
    EXPECT_EQ(file.hashes[0].value,
              mhl::hash_file(project / file.path, {mhl::HashFormat::xxh64})[0].hex())
        << file.path;
    EXPECT_EQ(file.size, fs::file_size(project / file.path)) << file.path;
  }

  // The job log says copies are checked right after INGEST_DIR; the system log
  // names the report, then the generation, after JOB_END.
  const Names job_lines = log_messages(result.job_log);
  const auto ingest_dir = std::find_if(job_lines.begin(), job_lines.end(), [](const auto& line) {
    return line.find("INGEST_DIR path=") != std::string::npos;
  });
  // Both checks are needed before reading the next line: the first rules out that no line matched,
  // the second that the match was the last line.
  ASSERT_NE(ingest_dir, job_lines.end());
  ASSERT_NE(ingest_dir + 1, job_lines.end());
  EXPECT_EQ(*(ingest_dir + 1), "[INFO] [folders_module] COPY_CHECK hash=xxh64");
  const Names system_lines = log_messages(runtime.system_log());
  // The exact count guards the indexing below and rules out any further line in the system log.
  ASSERT_EQ(system_lines.size(), 5u);
  EXPECT_EQ(system_lines[1], "[INFO] [folders_module] JOB_END ok=2 fail=0");
  EXPECT_EQ(system_lines[2], "[INFO] [folders_module] JOB_REPORT path=" + *result.report);
  EXPECT_EQ(system_lines[3], "[INFO] [folders_module] JOB_REPORT path=" + *result.report_pdf);
  // The generation holds hashes of the report and its PDF, so both must be finished before it is
  // written, and its line comes after theirs.
  EXPECT_EQ(system_lines[4], "[INFO] [folders_module] MHL_GENERATION path=" + manifest.string());
}

// A copy spoiled between its read and the disk (here by the test's stand-in for a
// bad cable or driver) is never published: the file fails with checksum_mismatch,
// its original stays in 00_INGEST, and the history does not record it.
// A link in 00_INGEST: its target's bytes are filed in the category, the link
// itself goes into the backup, and the history records the file, not the link,
// so the project checks out.
TEST_F(CheckedJob, ALinkInIngestIsFiledSoThatTheProjectVerifies) {
  // Must outlive the job, which reads the sound through the link.
  const TempDir elsewhere;
  const fs::path target = write_file(elsewhere.path() / "take.wav", "sound");
  fs::create_symlink(target, runtime.ingest() / "link to take.wav");
  ingest_file("plain.wav", "plain");

  const JobResult result = result_of(run());

  ASSERT_EQ(result.ok, 2u);
  const fs::path project(*result.project_root);
  EXPECT_EQ(read_file(project / "_AUDIO/link to take.wav"), "sound");
  // is_symlink() looks at the entry itself, so a plain copy of the target's bytes in the backup
  // would fail here.
  EXPECT_TRUE(fs::is_symlink(project / "__FILES_BACKUP/link to take.wav"));
  const mhl::VerifyReport report =
      mhl::run_verification(mhl::plan_verification(project), {"v-test", 0, {}});
  EXPECT_EQ(report.status, mhl::VerifyStatus::all_match) << report.result;
  // front() is evaluated only when the expectation fails, which is when the list has an entry.
  EXPECT_TRUE(report.missing.empty()) << report.missing.front();
  EXPECT_EQ(report.verified, 6u)
      << "two category copies, one backup, the log copy, the report's page and its PDF";
}

TEST_F(CheckedJob, CopySpoiledOnItsWayToDiskIsNeverPublishedAndTheOriginalStays) {
  const std::string content(300, 'c');
  ingest_file("corrupt.mov", content);
  ingest_file("good.txt", "fine");
  // Once, on the first write of corrupt.mov's copy (the only 300-byte file).
  const auto spoil_once = [spoiled = false](std::span<char> bytes, std::uint64_t offset) mutable {
    // The size picks out corrupt.mov, as good.txt has 4 bytes, and the offset picks the start of a
    // file. The flag lives in the closure, hence mutable, and lets later writes of the same bytes
    // through unharmed.
    if (spoiled || offset != 0 || bytes.size() != 300) return;
    // Flips one bit, turning 'c' (0x63) into 'C' (0x43). The length stays 300, so a comparison of
    // sizes could not notice it.
    bytes[101] ^= 0x20;
    spoiled = true;
  };

  JobTestHooks hooks;
  hooks.write_fault = spoil_once;
  const JobResult result = result_of(run_with_hooks(hooks));

  EXPECT_EQ(result.ok, 1u);
  EXPECT_EQ(result.fail, 1u);
  const fs::path project(*result.project_root);
  EXPECT_TRUE(entry_names(project / "_VIDEOS").empty());
  EXPECT_EQ(entry_names(project / "__FILES_BACKUP"), (Names{"good.txt"}));
  EXPECT_EQ(entry_names(runtime.ingest()), (Names{"corrupt.mov"}));
  EXPECT_EQ(read_file(runtime.ingest() / "corrupt.mov"), content);

  const std::string fail = "FAIL file=corrupt.mov err=checksum_mismatch";
  EXPECT_TRUE(contains(log_messages(result.job_log), "[ERROR] [folders_engine] " + fail));
  // The error log shares the job log's file name except for the first four characters, which ERR_
  // replaces.
  const fs::path error_log =
      runtime.system_log_dir() / ("ERR_" + fs::path(result.job_log).filename().string().substr(4));
  // The same failure as in the job log, here followed by the job's exec_id and batch hash.
  EXPECT_TRUE(contains(log_messages(error_log), "[ERROR] [folders_engine] " + fail +
                                                    " exec_id=" + result.exec_id +
                                                    " batch_hash=" + *result.batch_hash));
  ASSERT_TRUE(result.manifest);
  // One failed file does not stop the history: it is still written, and covers just what reached
  // the project.
  EXPECT_EQ(recorded_paths(mhl::recorded_files(mhl::check_history(project).generations)),
            files_outside_history(project));
}

// The word serves both as the KELM_HASH value and as the test's name suffix, where gtest accepts
// only letters, digits and underscores.
struct HashCase {
  const char* word;
  mhl::HashFormat format;
  std::size_t text_size;  // hex digits, or the C4 ID's characters
};

class CheckedJobHash : public CheckedJob, public ::testing::WithParamInterface<HashCase> {};

TEST_P(CheckedJobHash, KelmHashPicksTheHashOfCopiesAndHistory) {
  setenv("KELM_HASH", GetParam().word, 1);
  ingest_file("a.wav", "audio");

  const JobResult result = result_of(run());
  // Unset before the first assertion, because a failing ASSERT leaves the test body and the
  // variable would carry over into later tests.
  unsetenv("KELM_HASH");

  ASSERT_EQ(result.fail, 0u);
  EXPECT_EQ(result.copy_check, GetParam().word);
  EXPECT_TRUE(contains(log_messages(result.job_log),
                       std::string("[INFO] [folders_module] COPY_CHECK hash=") + GetParam().word));
  const fs::path project(*result.project_root);
  const auto recorded = mhl::recorded_files(mhl::check_history(project).generations);
  // The copy, the backup, the job-log copy and the report (its page and its PDF).
  ASSERT_EQ(recorded.size(), 5u);
  for (const mhl::RecordedFile& file : recorded) {
    ASSERT_EQ(file.hashes.size(), 1u);
    EXPECT_EQ(file.hashes[0].format, GetParam().format);
    EXPECT_EQ(file.hashes[0].value.size(), GetParam().text_size);
    // hash_text gives the form the format is written in; hex() would not do for every case, since
    // a C4 ID is not hex.
    EXPECT_EQ(file.hashes[0].value,
              mhl::hash_text(GetParam().format,
                             mhl::hash_file(project / file.path, {GetParam().format})[0]));
  }
}

// A hex digit holds 4 bits, so 64-bit hashes take 16 characters, 128-bit ones 32 and the 160 bits
// of sha1 take 40.
INSTANTIATE_TEST_SUITE_P(Formats, CheckedJobHash,
                         ::testing::Values(HashCase{"xxh64", mhl::HashFormat::xxh64, 16},
                                           HashCase{"xxh3", mhl::HashFormat::xxh3, 16},
                                           HashCase{"xxh128", mhl::HashFormat::xxh128, 32},
                                           HashCase{"md5", mhl::HashFormat::md5, 32},
                                           HashCase{"sha1", mhl::HashFormat::sha1, 40},
                                           HashCase{"c4", mhl::HashFormat::c4, 90}),
                         [](const auto& info) { return std::string(info.param.word); });

// Every entry of the runtime tree, as relative paths.
Names tree_of(const fs::path& root) {
  Names entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Folders are listed as well as files, so even an empty folder made by a refused job would
    // show. Contents are not compared.
    entries.push_back(entry.path().lexically_relative(root).string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A value that names no choice is refused before anything is touched.
TEST_F(CheckedJob, UnknownChoiceIsRefusedBeforeAnythingIsTouched) {
  ingest_file("a.wav", "audio");
  const Names before = tree_of(runtime.root());
  // The first element names std::pair so that the list's type can be deduced for the bare braces
  // after it. XXH64 is there to show that the choice is case-sensitive.
  for (const auto& [name, value] :
       {std::pair{"KELM_HASH", "sha256"}, {"KELM_HASH", "XXH64"}, {"KELM_VERIFY", "no"}}) {
    setenv(name, value, 1);
    try {
      result_of(run());
      // Not fatal, so the loop still reaches unsetenv and tries the remaining values.
      ADD_FAILURE() << name << "=" << value << " was accepted";
    } catch (const InvalidCopyCheckChoice& refused) {
      const std::string message = refused.what();
      // rfind with position 0 can match only at the start, so this asks whether the message begins
      // with the variable's name.
      EXPECT_EQ(message.rfind(std::string(name) + ": ", 0), 0u) << message;
      const char* choices =
          std::string(name) == "KELM_HASH" ? "xxh64, xxh3, xxh128, md5, sha1, c4" : "on, off";
      EXPECT_NE(message.find(choices), std::string::npos) << message;
    }
    // Without this, the refused KELM_HASH would still be set when KELM_VERIFY gets its turn,
    // leaving two bad values at once.
    unsetenv(name);
  }
  EXPECT_EQ(tree_of(runtime.root()), before);
}

// KELM_VERIFY=off is the unchecked job: no check line, no history.
TEST_F(CheckedJob, VerifyOffWritesNoHistory) {
  setenv("KELM_VERIFY", "off", 1);
  ingest_file("a.wav", "audio");
  const JobResult result = result_of(run());
  unsetenv("KELM_VERIFY");

  EXPECT_EQ(result.ok, 1u);
  // All three are empty: with no history attempted, there is neither a manifest nor an error to
  // report.
  EXPECT_FALSE(result.copy_check || result.manifest || result.history_error);
  const fs::path project(*result.project_root);
  EXPECT_FALSE(fs::exists(project / "ascmhl"));
  for (const std::string& line : log_messages(result.job_log)) {
    EXPECT_EQ(line.find("COPY_CHECK"), std::string::npos) << line;
  }
  for (const std::string& line : log_messages(runtime.system_log())) {
    EXPECT_EQ(line.find("MHL_GENERATION"), std::string::npos) << line;
  }
}

// A history that cannot be written fails no file: the ERROR line in both logs
// says why and the result carries it.
TEST_F(CheckedJob, HistoryThatCannotBeWrittenLeavesEveryFileFiled) {
  ingest_file("a.wav", "audio");
  // ascmhl taken by a regular file once the project folder exists.
  const auto take_ascmhl = [&](const fs::path&) {
    // The test learns the project folder's name only from the result, so the hook puts the file
    // into every folder under processed().
    for (const auto& project : fs::directory_iterator(runtime.processed())) {
      write_file(project.path() / "ascmhl", "not a folder");
    }
  };

  const JobResult result = result_of(run_with_hooks(between_copy_and_move(take_ascmhl)));

  EXPECT_EQ(result.ok, 1u);
  EXPECT_EQ(result.fail, 0u);
  EXPECT_FALSE(result.manifest);
  ASSERT_TRUE(result.history_error);
  const fs::path project(*result.project_root);
  EXPECT_TRUE(fs::exists(project / "_AUDIO/a.wav"));
  EXPECT_TRUE(fs::exists(project / "__FILES_BACKUP/a.wav"));
  EXPECT_TRUE(entry_names(runtime.ingest()).empty());

  const Names system_lines = log_messages(runtime.system_log());
  ASSERT_FALSE(system_lines.empty());
  // The closing .* lets one pattern match the whole line in both logs, including the exec_id that
  // follows in the error log.
  const std::regex failed(
      R"(\[ERROR\] \[folders_module\] MHL_GENERATION_FAILED err=\S+ reason=.*ascmhl.*)");
  EXPECT_TRUE(std::regex_match(system_lines.back(), failed)) << system_lines.back();
  const std::string stem = fs::path(result.job_log).filename().string().substr(4);
  const Names error_lines = log_messages(runtime.system_log_dir() / ("ERR_" + stem));
  // Exactly one line: the history's failure is logged, and no file has a failure of its own.
  ASSERT_EQ(error_lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(error_lines[0], failed)) << error_lines[0];
  EXPECT_NE(error_lines[0].find(" exec_id=" + result.exec_id), std::string::npos);
}

// A later job into the same project folder (same tags, same minute) adds the next
// generation; the history then records both jobs' files.
TEST_F(CheckedJob, SecondJobInTheSameFolderAddsGenerationTwo) {
  // A pair of jobs that landed in different folders proves nothing about a second generation, so
  // it is passed over and another pair is run, three pairs at most.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ingest_file("A001.MOV", "take 1");
    const JobResult first = result_of(run());
    ingest_file("A001.MOV", "take 2");
    const JobResult second = result_of(run());
    if (first.project_root != second.project_root) continue;  // the minute turned over

    ASSERT_TRUE(first.manifest && second.manifest);
    EXPECT_EQ(fs::path(*second.manifest).filename().string().substr(0, 5), "0002_");
    const fs::path project(*second.project_root);
    const mhl::HistoryCheck history = mhl::check_history(project);
    ASSERT_FALSE(history.has_problems());
    EXPECT_EQ(history.generations.size(), 2u);
    const Names recorded = recorded_paths(mhl::recorded_files(history.generations));
    // The second A001.MOV meets the first one's name and is filed as A001__DUP1.MOV, under the
    // same new name in the category and the backup.
    EXPECT_TRUE(contains(recorded, "_VIDEOS/A001__DUP1.MOV"));
    EXPECT_TRUE(contains(recorded, "__FILES_BACKUP/A001__DUP1.MOV"));
    // Both generations together must account for everything on disk, including the logs and
    // reports of the two jobs.
    EXPECT_EQ(recorded, files_outside_history(project));
    return;
  }
  // Reached only when no pair shared a folder, as a completed comparison returns above; the test
  // then fails instead of passing unchecked.
  FAIL() << "the minute changed during every attempt";
}

}  // namespace
}  // namespace sorvane::testing_support
