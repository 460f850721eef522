/*
 * Runs whole filing jobs against a JobRuntime and checks what they leave behind: the returned
 * result, the folders on disk, the job log and the system log. The usual path is to write files
 * into the ingest folder, call run, unwrap the outcome with result_of and compare listings and log
 * lines with expected ones built from the result's own identifiers. Where something has to happen
 * in the middle of a job, it is mostly done from the progress callback, whose first argument
 * counts the files finished, so 0 arrives before the first one. When a job throws there is no
 * result, so the project folder and the job log are looked up by listing their directories.
 */
#include "folders/job.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "folders/job_settings.hpp"
#include "folders/project_folder_name.hpp"
#include "folders/scan.hpp"
#include "support/job_runtime.hpp"
#include "support/unprivileged.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The identifiers a job put into its log's file name "JOB_{stamp}_{exec_id}.log".
struct JobIdentity {
  // Six digits, an underscore and six digits, as the pattern in identity_of demands.
  std::string stamp;
  // Ten lowercase hexadecimal digits; JobResult carries the same value, which lets tests compare
  // the two.
  std::string exec_id;
};

// Reads the identifiers from the file name rather than from the result, so that a test can check
// one against the other. A name of any other shape throws, which fails the test before expected
// lines are built from empty captures.
JobIdentity identity_of(const JobResult& result) {
  std::smatch match;
  // The match results point into this string, so it has to be a named variable that outlives them.
  const std::string name = fs::path(result.job_log).filename().string();
  const std::regex pattern(R"(JOB_(\d{6}_\d{6})_([0-9a-f]{10})\.log)");
  if (!std::regex_match(name, match, pattern)) throw std::runtime_error("bad job log " + name);
  // Each sub-match converts to a string of its own here, so nothing returned refers to the local
  // name.
  return {match[1], match[2]};
}

// Builds a line in the shape log_messages returns: info("folders_module", "JOB_END ok=3 fail=0")
// gives "[INFO] [folders_module] JOB_END ok=3 fail=0". Tests compare whole lines, so spacing
// matters.
std::string info(const std::string& module, const std::string& message) {
  return "[INFO] [" + module + "] " + message;
}

std::string error(const std::string& module, const std::string& message) {
  return "[ERROR] [" + module + "] " + message;
}

// OK lines for the files of the current ingest folder, in the order a scan lists them.
std::vector<std::string> ok_lines_in_scan_order(
    const std::vector<std::pair<std::string, std::string>>& category_by_name) {
  // Has to be called before run, because the job moves the files out of ingest and their scan
  // order could not be asked for afterwards.
  std::vector<std::string> lines;
  for (const fs::path& file : scan_ingest().files) {
    for (const auto& [name, category] : category_by_name) {
      // A scanned file without an entry in the list, or an entry whose file is not scanned, adds
      // no line; the caller checks the count.
      if (file.filename() == name) {
        lines.push_back(info("folders_engine", "OK file=" + name + " category=" + category));
      }
    }
  }
  return lines;
}

// GoogleTest builds a new fixture object for each test, so files, logs and tags set up by one test
// start from a new JobRuntime in the next. Tests that need several runtimes use plain TEST and
// create them in a loop.
class Job : public ::testing::Test {
 protected:
  JobRuntime runtime;

  // Returns the path of the written file. The default content serves tests in which only the name
  // or the number of files matters.
  fs::path ingest_file(const std::string& name, const std::string& content = "data") {
    return write_file(runtime.ingest() / name, content);
  }
};

TEST_F(Job, FilesABatchByCategoryAndBacksItUp) {
  ingest_file("A001.MOV", "video");
  ingest_file("IMG_1.cr3", "raw");
  ingest_file("notes.txt", "text");
  const std::vector<std::string> ok_lines = ok_lines_in_scan_order(
      {{"A001.MOV", "_VIDEOS"}, {"IMG_1.cr3", "_RAW"}, {"notes.txt", "_FILES"}});
  // Shows that the scan listed all three names; otherwise the expected log below would lack lines
  // for a reason unrelated to the job.
  ASSERT_EQ(ok_lines.size(), 3u);

  const JobResult result = result_of(run());

  EXPECT_EQ(result.status, JobStatus::ok);
  EXPECT_EQ(result.ok, 3u);
  EXPECT_EQ(result.fail, 0u);
  // Both optionals are dereferenced below, so the test has to end here if either is empty.
  ASSERT_TRUE(result.project_root && result.batch_hash);
  const fs::path project(*result.project_root);
  EXPECT_EQ(project.parent_path(), runtime.processed());
  EXPECT_TRUE(
      std::regex_match(project.filename().string(), std::regex(R"(CLIENT_PROJECT_\d{6}_\d{4})")));

  // The listing is in byte order, where '_' sorts after capitals and before lower case:
  // __FILES_BACKUP follows _VIDEOS and precedes ascmhl. Category folders exist even when nothing
  // was filed into them, such as _LUTS here.
  EXPECT_EQ(entry_names(project), (Names{"_AUDIO", "_FILES", "_IMAGES", "_LUTS", "_RAW", "_VIDEOS",
                                         "__FILES_BACKUP", "ascmhl", "logs"}));
  EXPECT_EQ(read_file(project / "_VIDEOS/A001.MOV"), "video");
  EXPECT_EQ(read_file(project / "_RAW/IMG_1.cr3"), "raw");
  EXPECT_EQ(read_file(project / "_FILES/notes.txt"), "text");
  EXPECT_EQ(entry_names(project / "__FILES_BACKUP"), (Names{"A001.MOV", "IMG_1.cr3", "notes.txt"}));
  EXPECT_TRUE(entry_names(runtime.ingest()).empty());

  const JobIdentity id = identity_of(result);
  EXPECT_EQ(id.exec_id, result.exec_id);
  const fs::path job_log(result.job_log);
  EXPECT_EQ(job_log.parent_path(), runtime.jobs_log_dir());
  const std::string start = "JOB_START stamp=" + id.stamp + " exec_id=" + id.exec_id +
                            " batch_hash=" + *result.batch_hash + " files=3";

  // The complete job log in order, so an extra, missing or moved line fails the test. The OK lines
  // are inserted in scan order between the header lines and JOB_END.
  std::vector<std::string> expected = {
      "",  // time-zone header, checked below
      info("folders_module", start),
      info("folders_module", "PROJECT_ROOT name=" + project.filename().string()),
      info("folders_module", "SAFETY_BARRIER folder=__FILES_BACKUP immutable=true"),
      info("folders_module", "INGEST_DIR path=" + runtime.ingest().string()),
      info("folders_module", "COPY_CHECK hash=xxh64")};
  expected.insert(expected.end(), ok_lines.begin(), ok_lines.end());
  expected.push_back(info("folders_module", "JOB_END ok=3 fail=0"));

  std::vector<std::string> job_lines = log_messages(job_log);
  // Checked before job_lines[0] is read, since indexing an empty vector is undefined.
  ASSERT_EQ(job_lines.size(), expected.size());
  EXPECT_TRUE(std::regex_match(
      job_lines[0],
      std::regex(R"(\[INFO\] \[folders_module\] TZ_LOCAL utc_offset=UTC[+-]\d\d:\d\d)")))
      << job_lines[0];
  // The offset depends on the machine's time zone, so after the pattern check the line is blanked
  // to equal the empty first entry of the expected list.
  job_lines[0] = "";
  EXPECT_EQ(job_lines, expected);

  // Equal bytes, closing line included, mean that the copy in the project was taken after the last
  // line of the job log was written.
  EXPECT_EQ(read_file(project / "logs" / job_log.filename()), read_file(job_log));
  ASSERT_TRUE(result.manifest);
  ASSERT_TRUE(result.report);
  ASSERT_TRUE(result.report_pdf);
  // The system log gets the start and the end but no line per file; the paths of the page, the PDF
  // and the manifest follow JOB_END in that order.
  EXPECT_EQ(log_messages(runtime.system_log()),
            (Names{info("folders_module", start), info("folders_module", "JOB_END ok=3 fail=0"),
                   info("folders_module", "JOB_REPORT path=" + *result.report),
                   info("folders_module", "JOB_REPORT path=" + *result.report_pdf),
                   info("folders_module", "MHL_GENERATION path=" + *result.manifest)}));
  // The batch error log is named after the same stamp and exec_id, and a batch without failures
  // leaves none.
  EXPECT_FALSE(
      fs::exists(runtime.system_log_dir() / ("ERR_" + id.stamp + "_" + id.exec_id + ".log")));
}

TEST_F(Job, ProjectFolderCarriesTheJobModuleTags) {
  ingest_file("a.wav");
  // The spaces around the first tag must be gone from the folder name, while the underscore inside
  // the second stays: the name begins "Acme_Spot_30s_".
  job_settings().set_tags("  Acme ", "Spot_30s");
  const JobResult result = result_of(run());
  ASSERT_TRUE(result.project_root);
  EXPECT_TRUE(std::regex_match(fs::path(*result.project_root).filename().string(),
                               std::regex(R"(Acme_Spot_30s_\d{6}_\d{4})")));
  EXPECT_TRUE(fs::exists(fs::path(*result.project_root) / "_AUDIO/a.wav"));
}

TEST_F(Job, TagThatWouldLeaveTheProcessedFolderIsRefused) {
  ingest_file("a.wav");
  // Setting the tag is expected to succeed: this call stands outside EXPECT_THROW, so the refusal
  // has to come from running the job.
  job_settings().set_tags("../../escape", "x");
  EXPECT_THROW(result_of(run()), std::invalid_argument);
  EXPECT_TRUE(fs::exists(runtime.ingest() / "a.wav"));
  EXPECT_TRUE(entry_names(runtime.processed()).empty());
}

TEST_F(Job, TagsThatMakeTheFolderNameTooLongAreRefusedBeforeAnythingIsCreated) {
  ingest_file("a.wav");
  // The name would be 250 + "_x_" + 6 digits + "_" + 4 digits = 264 bytes, above the 255 bytes
  // that Linux file systems commonly allow for one name.
  job_settings().set_tags(std::string(250, 'a'), "x");
  EXPECT_THROW(result_of(run()), ProjectFolderNameRefused);
  EXPECT_TRUE(fs::exists(runtime.ingest() / "a.wav"));
  EXPECT_TRUE(entry_names(runtime.processed()).empty());
}

// Runs the same batch three times; retried when the minute turns over between
// runs, since only runs of one minute share a project folder.
TEST(JobRerun, SameMinuteReusesTheProjectFolderWithDupNames) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Each attempt starts with a new runtime, because folders left by an abandoned attempt could
    // add further __DUP names.
    JobRuntime runtime;
    std::vector<std::string> project_roots;
    for (int i = 0; i < 3; ++i) {
      write_file(runtime.ingest() / "A001.MOV", "take " + std::to_string(i));
      write_file(runtime.ingest() / ".hidden", "h");
      const JobResult result = result_of(run());
      ASSERT_EQ(result.ok, 2u);
      project_roots.push_back(result.project_root.value());
    }
    // When the first and third run share a folder, the second does too, as its minute lies between
    // theirs.
    if (project_roots[0] != project_roots[2]) continue;

    const fs::path project(project_roots[0]);
    EXPECT_EQ(entry_names(project / "_VIDEOS"),
              (Names{"A001.MOV", "A001__DUP1.MOV", "A001__DUP2.MOV"}));
    // The suffix follows the order of the runs: the third run wrote "take 2" and got __DUP2, so
    // earlier copies were not overwritten.
    EXPECT_EQ(read_file(project / "_VIDEOS/A001__DUP2.MOV"), "take 2");
    // The leading dot does not start an extension, so the suffix goes at the end of ".hidden",
    // whereas "A001.MOV" gets it before ".MOV".
    EXPECT_EQ(entry_names(project / "_FILES"),
              (Names{".hidden", ".hidden__DUP1", ".hidden__DUP2"}));
    EXPECT_EQ(entry_names(project / "__FILES_BACKUP"),
              (Names{".hidden", ".hidden__DUP1", ".hidden__DUP2", "A001.MOV", "A001__DUP1.MOV",
                     "A001__DUP2.MOV"}));
    // Each run's job log and its report as a page and as a PDF.
    EXPECT_EQ(entry_names(project / "logs").size(), 9u);
    return;
  }
  FAIL() << "the minute changed during every attempt";
}

TEST_F(Job, BlockedBatchIsLoggedAndNothingIsTouched) {
  ingest_file("a.mov");
  fs::create_directory(runtime.ingest() / "sub");
  // The bytes C3 A9 are one accented letter in UTF-8, which makes the name non-ASCII and has the
  // log show the omission marker instead.
  fs::create_directory(runtime.ingest() / "caf\xC3\xA9");
  std::vector<std::string> dir_lines;
  // The DIR lines are expected in scan order, so the order is taken from a scan and not assumed
  // from the names.
  for (const fs::path& folder : scan_ingest().folders) {
    dir_lines.push_back(
        error("folders_module",
              "DIR name=" +
                  std::string(folder.filename() == "sub" ? "sub" : "[NON_ASCII_TEXT_OMITTED]")));
  }
  int progress_calls = 0;

  const JobResult result = result_of(run([&](std::size_t, std::size_t) { ++progress_calls; }));

  EXPECT_EQ(result.status, JobStatus::ingest_folders_blocked);
  // Both counts are zero and both optionals are empty: a blocked batch gets neither a hash nor a
  // project folder.
  EXPECT_FALSE(result.ok || result.fail || result.batch_hash || result.project_root);
  EXPECT_EQ(progress_calls, 0);
  EXPECT_TRUE(entry_names(runtime.processed()).empty());
  EXPECT_TRUE(fs::exists(runtime.ingest() / "a.mov"));

  // In the start line a fixed word takes the place of the batch hash, and files=0 is logged
  // although a.mov is waiting in ingest.
  const JobIdentity id = identity_of(result);
  const std::string start = "JOB_START stamp=" + id.stamp + " exec_id=" + id.exec_id +
                            " batch_hash=INGEST_FOLDERS_BLOCKED files=0";
  std::vector<std::string> job_lines = log_messages(result.job_log);
  ASSERT_FALSE(job_lines.empty());
  EXPECT_NE(job_lines[0].find("TZ_LOCAL utc_offset=UTC"), std::string::npos);
  // The time-zone line is taken over from the actual log, since only its beginning is predictable.
  std::vector<std::string> expected = {
      job_lines[0], info("folders_module", start),
      error("folders_module", "ERR_INGEST_HAS_FOLDERS rule=no_directories_in_ingest count=2")};
  expected.insert(expected.end(), dir_lines.begin(), dir_lines.end());
  expected.push_back(info("folders_module", "JOB_END ok=0 fail=0"));
  EXPECT_EQ(job_lines, expected);
  EXPECT_EQ(log_messages(runtime.system_log()),
            (Names{info("folders_module", start), info("folders_module", "JOB_END ok=0 fail=0")}));
}

TEST_F(Job, EmptyBatchIsLoggedWithoutAProjectFolder) {
  int progress_calls = 0;
  const JobResult result = result_of(run([&](std::size_t, std::size_t) { ++progress_calls; }));

  EXPECT_EQ(result.status, JobStatus::nofiles);
  EXPECT_FALSE(result.ok || result.fail || result.batch_hash || result.project_root);
  EXPECT_EQ(result.exec_id, identity_of(result).exec_id);
  EXPECT_EQ(progress_calls, 0);
  EXPECT_TRUE(entry_names(runtime.processed()).empty());

  const JobIdentity id = identity_of(result);
  // The same three lines are expected in both logs; the job log has the time-zone line in front of
  // them, hence four lines there.
  const Names both = {info("folders_module", "JOB_START stamp=" + id.stamp + " exec_id=" +
                                                 id.exec_id + " batch_hash=NOFILES files=0"),
                      info("folders_module", "NO_FILES nothing to classify or move"),
                      info("folders_module", "JOB_END ok=0 fail=0")};
  Names job_lines = log_messages(result.job_log);
  ASSERT_EQ(job_lines.size(), 4u);
  EXPECT_NE(job_lines[0].find("TZ_LOCAL"), std::string::npos);
  job_lines.erase(job_lines.begin());
  EXPECT_EQ(job_lines, both);
  EXPECT_EQ(log_messages(runtime.system_log()), both);
}

// Names that are not plain ASCII are filed under their own bytes; only the log
// line hides them. A line break in a name cannot forge a log line.
TEST_F(Job, UnusualNamesAreFiledAndLoggedSafely) {
  // The first name is valid UTF-8; the second has a lone E9 byte, which is not, yet its extension
  // still decides the category. The third has no extension, falls into _FILES and has its line
  // break logged as the four characters \x0a.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"foto_\xC3\xA7\xC3\xA3o.jpg", "OK file=[NON_ASCII_TEXT_OMITTED] category=_IMAGES"},
      {"caf\xE9.jpg", "OK file=[NON_ASCII_TEXT_OMITTED] category=_IMAGES"},
      {"evil\nJOB_END ok=99", "OK file=evil\\x0aJOB_END ok=99 category=_FILES"}};
  for (const auto& [name, line] : cases) ingest_file(name);

  const JobResult result = result_of(run());

  EXPECT_EQ(result.ok, 3u);
  const fs::path project(result.project_root.value());
  EXPECT_EQ(read_file(project / "_IMAGES" / "foto_\xC3\xA7\xC3\xA3o.jpg"), "data");
  EXPECT_EQ(read_file(project / "_IMAGES" / "caf\xE9.jpg"), "data");
  EXPECT_EQ(read_file(project / "_FILES" / "evil\nJOB_END ok=99"), "data");
  EXPECT_EQ(entry_names(project / "__FILES_BACKUP").size(), 3u);

  const Names job_lines = log_messages(result.job_log);
  for (const auto& [name, line] : cases) {
    EXPECT_NE(std::find(job_lines.begin(), job_lines.end(), info("folders_engine", line)),
              job_lines.end())
        << line;
  }
  // The escaped name contains JOB_END too, but right after \x0a. Only a real closing line has the
  // module's bracket and a space before it, so the count must be 1.
  int job_end_lines = 0;
  for (const std::string& line : job_lines)
    job_end_lines += line.find("] JOB_END") != std::string::npos;
  EXPECT_EQ(job_end_lines, 1);
  EXPECT_EQ(job_lines.back(), info("folders_module", "JOB_END ok=3 fail=0"));
}

TEST(JobBatchHash, DependsOnNamesOnly) {
  std::vector<std::string> hashes;
  // The two contents differ in bytes and in length, so a hash that took in either would differ
  // between the runs.
  for (const char* content : {"first", "second, longer content"}) {
    JobRuntime runtime;
    write_file(runtime.ingest() / "a.mov", content);
    const JobResult result = result_of(run());
    hashes.push_back(result.batch_hash.value());
    EXPECT_NE(read_file(result.job_log).find("batch_hash=" + hashes.back() + " files=1"),
              std::string::npos);
  }
  EXPECT_EQ(hashes[0], hashes[1]);
  // A fixed value also catches a change in how the names are joined or hashed, which comparing the
  // two runs with each other would miss.
  EXPECT_EQ(hashes[0], "3a9b0b504a");  // SHA-1 of "a.mov|"
}

TEST_F(Job, ReportsProgressFromZeroToTotal) {
  for (const char* name : {"a.mov", "b.wav", "c.cube"}) ingest_file(name);
  std::vector<std::pair<std::size_t, std::size_t>> calls;
  result_of(
      run([&](std::size_t current, std::size_t total) { calls.emplace_back(current, total); }));
  // Three files give four calls: one before the first file and one after each.
  EXPECT_EQ(calls,
            (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
}

// Bytes are reported inside a long copy and at every file boundary, each boundary
// just before the per-file report, against the batch's total size.
TEST_F(Job, ReportsBytesInsideALongCopyAndAtEveryFileBoundary) {
  constexpr std::uint64_t BIG = std::uint64_t{40} << 20;  // more than one copy chunk
  // 40 MiB is 41,943,040 bytes, and the four bytes of small.wav make the expected total
  // 41,943,044.
  ingest_file("big.mov", std::string(BIG, 'x'));
  ingest_file("small.wav", "four");
  struct Report {
    std::uint64_t done;
    std::uint64_t total;
    std::size_t files;  // files reported done when the bytes came
  };
  std::vector<Report> reports;
  std::size_t files = 0;
  // The empty braces are a default stop token, which never reports a stop. Both callbacks share
  // files, so each byte report records how many files had been reported done when it came.
  result_of(run([&](std::size_t current, std::size_t) { files = current; }, {},
                [&](std::uint64_t done, std::uint64_t total) {
                  reports.push_back({done, total, files});
                }));

  ASSERT_FALSE(reports.empty());
  std::uint64_t previous = 0;
  bool inside_big = false;
  std::vector<std::uint64_t> boundaries;
  for (const Report& r : reports) {
    EXPECT_EQ(r.total, BIG + 4);
    // Equal values are allowed, since the same byte count may be reported more than once.
    EXPECT_GE(r.done, previous) << "bytes never go back";
    previous = r.done;
    if (r.done > 0 && r.done < BIG) inside_big = true;
    // Either file may be taken first, so the boundary between them is at 41,943,040 bytes if
    // big.mov leads and at 4 if small.wav does.
    if (r.done == BIG || r.done == 4) boundaries.push_back(r.done);
  }
  EXPECT_TRUE(inside_big) << "a report came while the long copy was under way";
  EXPECT_EQ(reports.back().done, BIG + 4);
  EXPECT_EQ(reports.back().files, 1u) << "the last boundary comes before the last file report";
  EXPECT_FALSE(boundaries.empty());
}

TEST_F(Job, UnreadableFileIsCountedAndStaysInIngest) {
  ingest_file("a.mov", "fine");
  // The tree is handed over before secret.wav is created. That file therefore keeps the test's own
  // user as owner, and mode 0600 then shuts the child out; in the other order the child would own
  // it and could read it.
  hand_tree_to_nobody(runtime.root());
  const fs::path secret = ingest_file("secret.wav", "root only");
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);

  // The child files the batch without root's power to read anything.
  const int status = run_as_nobody([] {
    // What the child found comes back only as its exit status, so the three checks are folded into
    // 0 or 1; the rest is checked from the files it left on disk.
    const JobResult result = result_of(run());
    return result.status == JobStatus::ok && result.ok == 1u && result.fail == 1u ? 0 : 1;
  });
  ASSERT_EQ(status, 0);

  EXPECT_EQ(entry_names(runtime.ingest()), (Names{"secret.wav"}));
  const fs::path project = runtime.processed() / entry_names(runtime.processed()).at(0);
  EXPECT_TRUE(entry_names(project / "_AUDIO").empty());
  EXPECT_EQ(entry_names(project / "__FILES_BACKUP"), (Names{"a.mov"}));

  const Names job_logs = entry_names(runtime.jobs_log_dir());
  ASSERT_EQ(job_logs.size(), 1u);
  const Names job_lines = log_messages(runtime.jobs_log_dir() / job_logs[0]);
  const std::string fail_line =
      error("folders_engine", "FAIL file=secret.wav err=permission_denied");
  EXPECT_NE(std::find(job_lines.begin(), job_lines.end(), fail_line), job_lines.end());
  EXPECT_EQ(job_lines.back(), info("folders_module", "JOB_END ok=1 fail=1"));

  // "JOB_" and ".log" are four characters each, so a 32-character name leaves 24: a 13-character
  // stamp, an underscore and the 10-digit exec_id.
  const std::string ids = job_logs[0].substr(4, job_logs[0].size() - 8);  // stamp_execid
  const fs::path error_file = runtime.system_log_dir() / ("ERR_" + ids + ".log");
  const Names error_lines = log_messages(error_file);
  ASSERT_EQ(error_lines.size(), 1u);
  // Unlike the FAIL line in the job log, the one in the batch error log ends with the exec_id and
  // the batch hash.
  EXPECT_TRUE(std::regex_match(
      error_lines[0],
      std::regex(R"(\[ERROR\] \[folders_engine\] FAIL file=secret\.wav err=permission_denied )"
                 R"(exec_id=[0-9a-f]{10} batch_hash=[0-9a-f]{10})")))
      << error_lines[0];
  // Skipping 14 characters passes the stamp and its underscore and leaves the exec_id.
  EXPECT_NE(error_lines[0].find("exec_id=" + ids.substr(14) + " "), std::string::npos);
}

// Changes made by the user while a job runs fail only the files they touch;
// every file's bytes stay somewhere, and nothing the user put there is overwritten.
class JobChangedMidway : public Job {
 protected:
  // Files three videos; change runs once the first is filed and gets the project
  // folder and the ingest files in the order the job takes them.
  JobResult run_changing(
      const std::function<void(const fs::path&, const std::vector<fs::path>&)>& change) {
    // Each file contains its own name, so a test can tell whose bytes it finds.
    for (const char* name : {"a.mov", "b.mov", "c.mov"}) ingest_file(name, name);
    // Taken before run, while all three files are still in ingest.
    order_ = scan_ingest().files.paths();
    // The change runs inside the job, on its progress report: at 1 the first file is already in
    // the backup and the other two have not been reported.
    return result_of(run([&](std::size_t current, std::size_t) {
      if (current == 1)
        change(runtime.processed() / entry_names(runtime.processed()).at(0), order_);
    }));
  }
  // Expects a single project folder; at(0) throws if the job created none.
  fs::path project() const { return runtime.processed() / entry_names(runtime.processed()).at(0); }
  // The index counts in the order the job takes the files, which need not be alphabetical.
  std::string name(std::size_t index) const { return order_.at(index).filename().string(); }
  Names job_lines() const {
    return log_messages(runtime.jobs_log_dir() / entry_names(runtime.jobs_log_dir()).at(0));
  }
  // Compares the whole line, level and module included, so part of a line does not count.
  bool logged(const std::string& line) const {
    const Names lines = job_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Filled by run_changing, so name() throws std::out_of_range before that. The paths stay usable
  // as names after the files have moved.
  std::vector<fs::path> order_;
};

TEST_F(JobChangedMidway, FileRemovedFromIngestAfterTheScanFailsAlone) {
  const JobResult result = run_changing(
      [](const fs::path&, const std::vector<fs::path>& order) { fs::remove(order[1]); });

  // The removed file is the second of three, so two successes show that the job went on after the
  // failure.
  EXPECT_EQ(result.ok, 2u);
  EXPECT_EQ(result.fail, 1u);
  EXPECT_TRUE(
      logged(error("folders_engine", "FAIL file=" + name(1) + " err=no_such_file_or_directory")));
  EXPECT_EQ(entry_names(project() / "_VIDEOS"), (Names{name(0), name(2)}));
  EXPECT_EQ(entry_names(project() / "__FILES_BACKUP"), (Names{name(0), name(2)}));
  EXPECT_TRUE(entry_names(runtime.ingest()).empty());
}

TEST_F(JobChangedMidway, BackupFolderReplacedByAFileKeepsTheRestInIngest) {
  const JobResult result = run_changing([](const fs::path& project, const std::vector<fs::path>&) {
    // With a regular file under the backup's name, any path below it fails with ENOTDIR, which the
    // log words as not_a_directory.
    fs::rename(project / "__FILES_BACKUP", project / "set_aside");
    write_file(project / "__FILES_BACKUP", "the user's file");
  });

  EXPECT_EQ(result.ok, 1u);
  EXPECT_EQ(result.fail, 2u);
  // Index 0 is left out because that file was filed before the folder was replaced.
  for (std::size_t i : {1, 2}) {
    EXPECT_TRUE(logged(error("folders_engine", "FAIL file=" + name(i) + " err=not_a_directory")));
    EXPECT_EQ(read_file(order_[i]), name(i));                   // still in 00_INGEST
    EXPECT_FALSE(fs::exists(project() / "_VIDEOS" / name(i)));  // its copy is taken back
  }
  EXPECT_EQ(read_file(project() / "__FILES_BACKUP"), "the user's file");
  // The first file's backup moved along with the renamed folder, and nothing was added there
  // later.
  EXPECT_EQ(entry_names(project() / "set_aside"), (Names{name(0)}));
}

TEST_F(Job, FailingProgressCallbackPropagatesAfterTheClosingLines) {
  for (const char* name : {"a.mov", "b.wav"}) ingest_file(name);
  EXPECT_THROW(result_of(run([](std::size_t current, std::size_t) {
                 if (current == 1) throw std::runtime_error("window gone");
               })),
               std::runtime_error);

  // One file was filed before the callback threw, and the other was not touched.
  EXPECT_EQ(entry_names(runtime.ingest()).size(), 1u);
  const Names job_logs = entry_names(runtime.jobs_log_dir());
  ASSERT_EQ(job_logs.size(), 1u);
  const fs::path job_log = runtime.jobs_log_dir() / job_logs[0];
  EXPECT_EQ(log_messages(job_log).back(), info("folders_module", "JOB_END ok=1 fail=0"));
  // The history of what was filed is written all the same, after the closing lines.
  const Names system_lines = log_messages(runtime.system_log());
  ASSERT_GE(system_lines.size(), 2u);
  // JOB_END and the manifest line are the last two, so no JOB_REPORT line stands between them as
  // in a job that completes.
  EXPECT_EQ(system_lines[system_lines.size() - 2], info("folders_module", "JOB_END ok=1 fail=0"));
  // rfind with position 0 matches only at the start of the line, so this checks the prefix and
  // leaves the path open.
  EXPECT_EQ(system_lines.back().rfind(info("folders_module", "MHL_GENERATION path="), 0), 0u);
  const fs::path project = runtime.processed() / entry_names(runtime.processed()).at(0);
  EXPECT_EQ(read_file(project / "logs" / job_logs[0]), read_file(job_log));
}

TEST_F(Job, FailureBeforeTheLoopLeavesNoClosingLines) {
  ingest_file("a.mov");
  // Throwing at 0 hits the point where the project folder and the job log exist but no file has
  // been handled.
  EXPECT_THROW(result_of(run([](std::size_t current, std::size_t) {
                 if (current == 0) throw std::runtime_error("no window");
               })),
               std::runtime_error);
  const Names job_logs = entry_names(runtime.jobs_log_dir());
  ASSERT_EQ(job_logs.size(), 1u);
  for (const std::string& line : log_messages(runtime.jobs_log_dir() / job_logs[0])) {
    EXPECT_EQ(line.find("JOB_END"), std::string::npos);
  }
  const fs::path project = runtime.processed() / entry_names(runtime.processed()).at(0);
  // The job log is not copied into the project either, in contrast to a failure after a file was
  // filed.
  EXPECT_TRUE(entry_names(project / "logs").empty());
  EXPECT_TRUE(fs::exists(runtime.ingest() / "a.mov"));
}

// The OK line is written after the file was counted: when that write fails the
// file counts in both ok and fail. The FAIL line cannot reach the job log either,
// so it escapes before the batch error log is written; the closing line still
// reaches the system log, and its own job-log write failure is what propagates.
TEST_F(Job, FailedOkLineCountsTheFileInBothOkAndFail) {
  ingest_file("a.mov");
  EXPECT_THROW(result_of(run([&](std::size_t current, std::size_t) {
                 if (current != 0) return;
                 const fs::path job_log =
                     runtime.jobs_log_dir() / entry_names(runtime.jobs_log_dir()).at(0);
                 fs::remove(job_log);
                 // Opening a directory for writing fails whatever the user's rights, so this works
                 // for root too, whom a read-only file would not stop.
                 fs::create_directory(job_log);  // no line can be appended any more
               })),
               std::system_error);

  // The batch holds one file, so ok=1 and fail=1 are the same file counted twice.
  EXPECT_EQ(log_messages(runtime.system_log()).back(),
            info("folders_module", "JOB_END ok=1 fail=1"));
  const fs::path project = runtime.processed() / entry_names(runtime.processed()).at(0);
  EXPECT_EQ(entry_names(project / "__FILES_BACKUP"), (Names{"a.mov"}));
  EXPECT_TRUE(entry_names(project / "logs").empty());
  // With system.log as the only entry, no ERR file was written.
  EXPECT_EQ(entry_names(runtime.system_log_dir()), (Names{"system.log"}));
}

// A failure of the job-log copy replaces the failure that was propagating.
TEST_F(Job, FailingLogCopyReplacesTheEscapingFailure) {
  ingest_file("a.mov");
  const auto run_with_failing_callback = [&] {
    result_of(run([&](std::size_t current, std::size_t) {
      if (current != 1) return;
      const fs::path logs = runtime.processed() / entry_names(runtime.processed()).at(0) / "logs";
      // fs::remove deletes a directory only if it is empty, which logs still is, as the job log is
      // copied in at the end.
      fs::remove(logs);
      write_file(logs, "a file where the logs folder belongs");
      throw std::runtime_error("window gone");
    }));
  };
  // filesystem_error derives from runtime_error, so expecting the base type would also accept the
  // callback's own "window gone". The derived type proves which of the two failures came out.
  EXPECT_THROW(run_with_failing_callback(), fs::filesystem_error);

  const Names job_logs = entry_names(runtime.jobs_log_dir());
  ASSERT_EQ(job_logs.size(), 1u);
  // The closing line is there although the copy failed, so it was written before the copy was
  // tried.
  EXPECT_EQ(log_messages(runtime.jobs_log_dir() / job_logs[0]).back(),
            info("folders_module", "JOB_END ok=1 fail=0"));
}

TEST_F(Job, StopBetweenFilesLeavesTheRestInIngest) {
  for (const char* name : {"a.mov", "b.wav", "c.jpg"}) ingest_file(name);
  std::stop_source stop;
  std::vector<std::size_t> reported;
  const JobOutcome outcome = run(
      [&](std::size_t current, std::size_t) {
        reported.push_back(current);
        if (current == 1) stop.request_stop();
      },
      stop.get_token());
  EXPECT_TRUE(outcome.cancelled()) << "the job was not cancelled";
  EXPECT_EQ(outcome.result.ok, 1u) << "the cancellation says how many files were filed";

  // No report follows the one that asked for the stop, so the job ended before it finished another
  // file.
  EXPECT_EQ(reported, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(entry_names(runtime.ingest()).size(), 2u);
  const fs::path project = runtime.processed() / entry_names(runtime.processed()).at(0);
  EXPECT_EQ(entry_names(project / "__FILES_BACKUP").size(), 1u);
  const Names job_logs = entry_names(runtime.jobs_log_dir());
  ASSERT_EQ(job_logs.size(), 1u);
  EXPECT_EQ(log_messages(runtime.jobs_log_dir() / job_logs[0]).back(),
            info("folders_module", "JOB_END ok=1 fail=0"));
  // A cancelled job still copies its log into the project.
  EXPECT_TRUE(fs::exists(project / "logs" / job_logs[0]));
}

// Linux lists a process's open descriptors as links to the files' paths, and this compares those
// links with the given path. The path has to be absolute and free of symbolic links to match. A
// descriptor closed between listing and reading gives an empty path, which matches nothing.
bool file_is_open_here(const fs::path& file) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ignored)) {
    if (fs::read_symlink(entry.path(), ignored) == file) return true;
  }
  return false;
}

// A stop request that arrives while a large file is being copied ends the job with
// that file still in 00_INGEST and not counted as a failure.
TEST_F(Job, StopDuringACopyLeavesTheFileInHandInIngest) {
  const fs::path big = ingest_file("big.mov");
  {  // allocated, not sparse: a file with holes would copy in no time
    const int fd = ::open(big.c_str(), O_WRONLY);
    // posix_fallocate returns the error number instead of setting errno, so 0 means success. It
    // extends the file to 256 MiB. The descriptor has to be closed before the watcher starts, or
    // the watcher would take it for the job's and request the stop too early.
    ASSERT_EQ(::posix_fallocate(fd, 0, off_t{256} << 20), 0);
    ::close(fd);
  }
  std::stop_source stop;
  // Two stop signals are in play: done belongs to the jthread and ends the watcher, while stop is
  // the one the job listens to.
  std::jthread watcher([&](std::stop_token done) {
    while (!done.stop_requested() && !file_is_open_here(big)) std::this_thread::yield();
    // Also reached when the loop ends through done; by then run has returned and the request
    // changes nothing.
    stop.request_stop();
  });

  EXPECT_TRUE(run({}, stop.get_token()).cancelled());
  // Ends the loop if the watcher never saw the file open; the jthread's destructor then joins it.
  watcher.request_stop();

  EXPECT_EQ(entry_names(runtime.ingest()), (Names{"big.mov"}));
  const fs::path project = runtime.processed() / entry_names(runtime.processed()).at(0);
  EXPECT_TRUE(entry_names(project / "__FILES_BACKUP").empty());
  EXPECT_TRUE(entry_names(project / "_VIDEOS").empty());  // no partial copy
  const Names job_logs = entry_names(runtime.jobs_log_dir());
  ASSERT_EQ(job_logs.size(), 1u);
  const Names job_lines = log_messages(runtime.jobs_log_dir() / job_logs[0]);
  // The interrupted file counts in neither total, and the loop below checks that no FAIL line
  // names it.
  EXPECT_EQ(job_lines.back(), info("folders_module", "JOB_END ok=0 fail=0"));
  for (const std::string& line : job_lines) EXPECT_EQ(line.find("FAIL"), std::string::npos);
}

}  // namespace
}  // namespace sorvane::testing_support
