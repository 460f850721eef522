#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "mhl/recorded_file_index.hpp"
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
  generation_mismatch = 31,  // bytes differ from the chain's C4, or cannot be read
  no_chain = 32,             // no chain file, or one that is not a valid chain
  generation_missing = 33,
};

// "all files match", "a hash differs"...: one phrase per status.
std::string_view describe(VerifyStatus status);

// What a verification will read: the history's verdict (its generations without
// their entries) and the recorded files, in the order they are read.
struct VerificationPlan {
  std::filesystem::path project;
  HistoryCheck history;
  RecordedFileIndex recorded;
};

// Reads the history of a project folder, generation by generation, keeping only
// what the files need. Never throws for a bad history.
VerificationPlan plan_verification(const std::filesystem::path& project);

// How far a verification is: recorded files read and their recorded sizes.
struct VerifyProgress {
  std::size_t files_done = 0;
  std::size_t files_total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
  std::string_view next_file;  // the recorded path read next, empty after the last
};

struct VerifyOptions {
  std::string tool_version;                                // creatorinfo's tool version
  std::time_t start = 0;                                   // 0: now
  std::function<void(const VerifyProgress&)> on_progress;  // before the first file, after each
};

// A recorded file whose bytes do not match, or could not be read.
struct FileFailure {
  std::filesystem::path path;  // relative to the project folder
  std::string expected;        // "xxh64 0ea03b369a463d9d"
  std::string found;           // "xxh64 1234...", or why it could not be read
};

// A folder whose hashes, as the last generation records them, differ from the
// folder on the disk now.
struct FolderChange {
  std::filesystem::path path;  // relative to the project folder, "" for the folder itself
  std::string what;            // "content", "structure" or "gone"
};

struct VerifyReport {
  VerifyStatus status = VerifyStatus::all_match;
  std::string result;  // describe(status), or what exactly is wrong with the history
  std::size_t verified = 0;
  std::vector<FileFailure> failed;
  std::vector<std::filesystem::path> missing;    // recorded, not on the disk
  std::vector<std::filesystem::path> new_files;  // on the disk, never recorded
  std::vector<std::string> history_problems;     // one line each
  std::vector<FolderChange> changed_folders;
  std::string folders_not_checked;  // why, when a folder could not be read
  std::optional<std::filesystem::path> generation_written;
  std::string generation_not_written;  // why, when none was written
  // A stop ended the verification before its end: the findings so far are those
  // of the files read, and nothing was added to the history.
  bool stopped = false;
  // How far it got: recorded files judged and their recorded sizes, of how many.
  std::size_t files_done = 0;
  std::size_t files_total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
};

// Re-reads every recorded file from the disk and compares it with its latest
// recorded hashes, lists the files present but never recorded (ascmhl/ and
// .DS_Store left out), compares the folder hashes the last generation records
// (unless of the earlier form) with the folders on the disk, and writes an
// "in-place" generation recording each file read as verified or failed, with the
// folder hashes of the project folder as it is now (files never recorded are read
// for these too). Files are read and hashed on threads of its own, a few files
// ahead, and judged in the order of the plan. A folder that differs while every file matches counts
// as a hash that differs. No generation is written over a history with problems; a folder that
// cannot be written is verified all the same, and the report says why no generation was written.
// A stop requested through stop is honoured before each read of a file
// (within a large file too) and before each file never recorded is hashed: the
// report then says it was stopped and how far it got, and the history is left
// as it was.
VerifyReport run_verification(const VerificationPlan& plan, const VerifyOptions& options,
                              const std::stop_token& stop = {});

}  // namespace sorvane::mhl
