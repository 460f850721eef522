#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "folders/job.hpp"
#include "mhl/hash_text.hpp"
#include "mhl/list_hasher.hpp"
#include "mhl/recorded_files.hpp"
#include "support/child_process.hpp"
#include "support/job_runtime.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

bool contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines that contain text.
Lines lines_with(const Lines& lines, const std::string& text) {
  Lines found;
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

std::string hex_of(mhl::ListAlgorithm algorithm, const std::string& bytes) {
  mhl::ListHasher hasher(algorithm);
  hasher.update(bytes.data(), bytes.size());
  return hasher.digest().hex();
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Sets a variable for one test and takes it away again.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (value != nullptr) setenv(name, value, 1);
  }
  ~ScopedVariable() { unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
};

// A clip larger than a read-back done at once, so its copy is read back while
// the next one is made.
const std::string LARGE_CLIP = [] {
  std::string bytes(3 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  return bytes;
}();

class SenderListJob : public ::testing::Test {
 protected:
  JobRuntime runtime;

  fs::path ingest_file(const std::string& name, const std::string& content) {
    return write_file(runtime.ingest() / name, content);
  }

  // Runs a shell command in 00_INGEST: a Debian tool writing a list there.
  void in_ingest(const std::string& command) {
    const ProcessResult made =
        run_process({"sh", "-c", "cd '" + runtime.ingest().string() + "' && " + command},
                    child_environment({}));
    ASSERT_EQ(made.exit_code, 0) << command << ": " << made.err;
  }

  fs::path project(const JobResult& result) const { return *result.project_root; }
};

// Three lists of three kinds, each naming some of the files: every file is held
// to its list and filed, the lists are filed and recorded like any file, and the
// job log names each list.
TEST_F(SenderListJob, BatchWhoseFilesAllMatchIsFiledWithEveryFileChecked) {
  ingest_file("A001 take 1.mov", LARGE_CLIP);
  ingest_file("som \xc3\xa7.wav", "audio");
  ingest_file("notes.txt", "text");
  ingest_file("still.jpg", "jpeg");
  in_ingest("md5sum -b -- *.mov *.wav | sed 's/$/\\r/' > checksums.md5");
  in_ingest("xxhsum --tag notes.txt > delivery.xxh");
  write_file(runtime.ingest() / "day1.mhl",
             "<?xml version=\"1.0\"?>\n<hashlist version=\"1.1\"><hash><file>CARD1/still.jpg</file>"
             "<sha256>" +
                 hex_of(mhl::ListAlgorithm::sha256, "jpeg") + "</sha256></hash></hashlist>\n");

  const JobResult result = result_of(run());

  EXPECT_EQ(result.ok, 7u);
  EXPECT_EQ(result.fail, 0u);
  ASSERT_TRUE(result.sender_lists);
  EXPECT_EQ(result.sender_lists->lists, 3u);
  EXPECT_EQ(result.sender_lists->files, 4u);
  EXPECT_EQ(result.sender_lists->matched, 4u);
  EXPECT_EQ(result.sender_lists->mismatched + result.sender_lists->missing +
                result.sender_lists->unlisted,
            0u);
  const Lines log = log_messages(result.job_log);
  EXPECT_TRUE(contains(log,
                       "[INFO] [folders_module] SENDER_LIST file=checksums.md5 format=sum "
                       "hash=md5 entries=2"));
  EXPECT_TRUE(contains(log,
                       "[INFO] [folders_module] SENDER_LIST file=day1.mhl format=mhl "
                       "hash=sha256 entries=1"));
  EXPECT_TRUE(contains(log,
                       "[INFO] [folders_module] SENDER_LIST file=delivery.xxh format=tagged "
                       "hash=xxh64 entries=1"));
  EXPECT_TRUE(lines_with(log, "WARNING").empty());
  EXPECT_TRUE(contains(log,
                       "[INFO] [folders_module] SENDER_CHECKED matched=4 files=4 "
                       "mismatched=0 missing=0 unlisted=0"));
  ASSERT_TRUE(result.report);
  const std::string report = read_file(*result.report);
  EXPECT_NE(report.find("4 de 4 conferidos com a lista do remetente"), std::string::npos);
  EXPECT_EQ(count_of(report, "class=\"sender matched\">conferido</td>"), 4u);
  EXPECT_EQ(read_file(project(result) / "_FILES/checksums.md5").size(),
            2 * (32 + 2) + std::string("A001 take 1.mov\r\nsom \xc3\xa7.wav\r\n").size());
  Lines recorded;
  for (const mhl::RecordedFile& file :
       mhl::recorded_files(mhl::check_history(project(result)).generations)) {
    recorded.push_back(file.path.string());
  }
  for (const char* list : {"_FILES/checksums.md5", "_FILES/delivery.xxh", "_FILES/day1.mhl",
                           "__FILES_BACKUP/checksums.md5"}) {
    EXPECT_TRUE(contains(recorded, list)) << list;
  }
}

struct FlipCase {
  const char* name;
  const char* verify;  // KELM_VERIFY
  const char* hash;    // KELM_HASH
  const char* flipped;
};

class SenderListMismatch : public SenderListJob, public ::testing::WithParamInterface<FlipCase> {};

// A byte flipped after the sender hashed the file fails that file alone, with
// both hashes in the log, its original left in 00_INGEST and no copy of it
// named; the others are filed. The job's own hash may be the list's, another
// one, or off.
TEST_P(SenderListMismatch, FailsThatFileAloneWithBothHashes) {
  const FlipCase& flip = GetParam();
  const ScopedVariable verify("KELM_VERIFY", flip.verify);
  const ScopedVariable hash("KELM_HASH", flip.hash);
  ingest_file("A001.mov", LARGE_CLIP);
  ingest_file("b.wav", "audio");
  in_ingest("md5sum -- A001.mov b.wav > checksums.md5");
  std::string flipped = read_file(runtime.ingest() / flip.flipped);
  flipped[flipped.size() / 2] ^= 0x20;
  write_file(runtime.ingest() / flip.flipped, flipped);
  const std::string other = std::string(flip.flipped) == "b.wav" ? "A001.mov" : "b.wav";
  const std::string sent = other == "b.wav" ? LARGE_CLIP : "audio";

  const JobResult result = result_of(run());

  EXPECT_EQ(result.ok, 2u);
  EXPECT_EQ(result.fail, 1u);
  ASSERT_TRUE(result.sender_lists);
  EXPECT_EQ(result.sender_lists->matched, 1u);
  EXPECT_EQ(result.sender_lists->mismatched, 1u);
  const Lines log = log_messages(result.job_log);
  const std::string name = flip.flipped;
  EXPECT_TRUE(contains(
      log, "[ERROR] [folders_engine] SENDER_MISMATCH file=" + name +
               " list=checksums.md5 hash=md5 expected=" + hex_of(mhl::ListAlgorithm::md5, sent) +
               " computed=" + hex_of(mhl::ListAlgorithm::md5, flipped)));
  EXPECT_TRUE(contains(log, "[ERROR] [folders_engine] FAIL file=" + name + " err=sender_mismatch"));
  EXPECT_EQ(entry_names(runtime.ingest()), Lines{name});
  EXPECT_EQ(read_file(runtime.ingest() / name), flipped);
  const fs::path category = project(result) / (name == "b.wav" ? "_AUDIO" : "_VIDEOS");
  EXPECT_TRUE(entry_names(category).empty());
  EXPECT_FALSE(fs::exists(project(result) / "__FILES_BACKUP" / name));
  EXPECT_TRUE(fs::exists(project(result) / "__FILES_BACKUP" / other));
}

INSTANTIATE_TEST_SUITE_P(
    SenderLists, SenderListMismatch,
    ::testing::Values(FlipCase{"OtherHash", nullptr, nullptr, "b.wav"},
                      FlipCase{"SameHash", nullptr, "md5", "b.wav"},
                      FlipCase{"OtherHashLargeFile", nullptr, "xxh3", "A001.mov"},
                      FlipCase{"SameHashLargeFile", nullptr, "md5", "A001.mov"},
                      FlipCase{"VerifyOff", "off", nullptr, "b.wav"},
                      FlipCase{"VerifyOffLargeFile", "off", nullptr, "A001.mov"}),
    [](const auto& info) { return std::string(info.param.name); });

// A listed name the batch lacks, a file no list names, and entries with a folder
// part: each warns on a line of its own, and nothing fails for it.
TEST_F(SenderListJob, MissingAndUnlistedFilesWarnAndFailNothing) {
  ingest_file("a.mov", "a");
  ingest_file("b.mov", "b");
  ingest_file("extra \xc3\xa9.txt", "x");
  write_file(runtime.ingest() / "checksums.md5",
             hex_of(mhl::ListAlgorithm::md5, "a") + "  ./CARD1/a.mov\n" +
                 hex_of(mhl::ListAlgorithm::md5, "b") + "  CARD1/b.mov\n" +
                 hex_of(mhl::ListAlgorithm::md5, "other b") + "  CARD2/b.mov\n" +
                 hex_of(mhl::ListAlgorithm::md5, "gone") + "  gone \xc3\xa9.mov\n");

  const JobResult result = result_of(run());

  EXPECT_EQ(result.ok, 4u);
  EXPECT_EQ(result.fail, 0u);
  ASSERT_TRUE(result.sender_lists);
  EXPECT_EQ(result.sender_lists->matched, 1u);
  EXPECT_EQ(result.sender_lists->missing, 1u);
  EXPECT_EQ(result.sender_lists->unlisted, 2u);
  EXPECT_EQ(result.sender_lists->files, 3u);
  const Lines log = log_messages(result.job_log);
  const std::string warning = "[WARNING] [folders_module] ";
  EXPECT_EQ(lines_with(log, "WARNING"),
            (Lines{warning + "SENDER_ENTRY_AMBIGUOUS list=checksums.md5 name=CARD1/b.mov",
                   warning + "SENDER_ENTRY_AMBIGUOUS list=checksums.md5 name=CARD2/b.mov",
                   warning + "SENDER_FILE_MISSING list=checksums.md5 name=gone %C3%A9.mov",
                   warning + "SENDER_FILE_UNLISTED file=b.mov",
                   warning + "SENDER_FILE_UNLISTED file=[NON_ASCII_TEXT_OMITTED]"}));
  ASSERT_TRUE(result.report);
  EXPECT_EQ(count_of(read_file(*result.report), "class=\"sender unlisted\">nao listado</td>"), 2u);
}

// A file of a list's name that is no list it can read warns, and the job goes
// on as if it were a plain file.
TEST_F(SenderListJob, ListThatCannotBeParsedWarnsAndTheJobRunsAsUsual) {
  ingest_file("a.mov", "a");
  ingest_file("checksums.md5", "these are not hashes\n");

  const JobResult result = result_of(run());

  EXPECT_EQ(result.ok, 2u);
  EXPECT_EQ(result.fail, 0u);
  EXPECT_FALSE(result.sender_lists);
  const Lines log = log_messages(result.job_log);
  EXPECT_EQ(lines_with(log, "SENDER"),
            Lines{"[WARNING] [folders_module] SENDER_LIST_UNREADABLE file=checksums.md5 reason=" +
                  (runtime.ingest() / "checksums.md5").string() +
                  ": line 1: neither \"HASH  NAME\" nor \"ALGO (NAME) = HASH\""});
  EXPECT_TRUE(fs::exists(project(result) / "_FILES/checksums.md5"));
}

// Switched off, a list is one more file: not read, so a wrong hash in it fails
// nothing and no line speaks of it.
TEST_F(SenderListJob, SwitchedOffReadsNoList) {
  const ScopedVariable off("KELM_SENDER_LISTS", "off");
  ingest_file("a.mov", "a");
  write_file(runtime.ingest() / "checksums.md5",
             hex_of(mhl::ListAlgorithm::md5, "b") + "  a.mov\n");

  const JobResult result = result_of(run());

  EXPECT_EQ(result.ok, 2u);
  EXPECT_EQ(result.fail, 0u);
  EXPECT_FALSE(result.sender_lists);
  EXPECT_TRUE(lines_with(log_messages(result.job_log), "SENDER").empty());
}

}  // namespace
}  // namespace sorvane::testing_support
