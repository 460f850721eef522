#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mhl/recorded_files.hpp"

namespace sorvane::mhl {

// The outcome of a verification, as an exit status shared with other tools of the
// format. History problems come first (30, 32, 33, 31 in that order), then 11,
// then 21, then 10.
enum class VerifyStatus : int {
  all_match = 0,
  files_missing = 10,
  hash_mismatch = 11,
  files_not_in_history = 21,
  no_history = 30,
  generation_mismatch = 31,  // bytes differ from the chain's C4, or not understood
  no_chain = 32,             // no chain file, or one that is not a valid chain
  generation_missing = 33,
};

// "all files match", "a hash differs"...: one phrase per status.
std::string_view describe(VerifyStatus status);

// What a verification will read: the history's verdict and the recorded files.
struct VerificationPlan {
  std::filesystem::path project;
  HistoryCheck history;
  std::vector<RecordedFile> recorded;

  // The recorded files as paths to read (project / relative path), in order.
  std::vector<std::filesystem::path> files_to_read() const;
};

// Reads the history of a project folder. Never throws for a bad history.
VerificationPlan plan_verification(const std::filesystem::path& project);

struct VerifyOptions {
  std::string tool_version;  // creatorinfo's tool version
  std::time_t start = 0;     // 0: now
  std::function<void(std::size_t done, std::size_t total)> on_progress;  // after each file
};

// A recorded file whose bytes do not match, or could not be read.
struct FileFailure {
  std::filesystem::path path;  // relative to the project folder
  std::string expected;        // "xxh64 0ea03b369a463d9d"
  std::string found;           // "xxh64 1234...", or why it could not be read
};

struct VerifyReport {
  VerifyStatus status = VerifyStatus::all_match;
  std::size_t verified = 0;
  std::vector<FileFailure> failed;
  std::vector<std::filesystem::path> missing;    // recorded, not on the disk
  std::vector<std::filesystem::path> new_files;  // on the disk, never recorded
  std::vector<std::string> history_problems;     // one line each
  std::optional<std::filesystem::path> generation_written;
  std::string generation_not_written;  // why, when none was written
};

// Re-reads every recorded file from the disk and compares it with its latest
// recorded hashes, lists the files present but never recorded (ascmhl/ and
// .DS_Store left out), and writes an "in-place" generation recording each file
// read as verified or failed. No generation is written over a history with
// problems; a folder that cannot be written is verified all the same, and the
// report says why no generation was written.
VerifyReport run_verification(const VerificationPlan& plan, const VerifyOptions& options);

}  // namespace sorvane::mhl
