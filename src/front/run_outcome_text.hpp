#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The texts of the boxes that end a run in the window.
namespace sorvane {

// What the results box of a finished run is told.
struct FinishedRun {
  std::size_t filed = 0;
  std::size_t failed = 0;
  std::string job_log;
  std::string project_folder;  // empty when the job made none
  // The hash the copies were checked with ("SHA-256"); empty while the job does
  // not check its copies, and the box then says nothing about checking.
  std::string checked_with;
};

struct ResultBoxText {
  bool warning = false;  // some files failed
  std::string title;
  std::string message;
};

// All filed: the defined "Processamento concluido." text with the job log. Any
// failed: the counts and the job log, as a warning. Both then name the project
// folder and, when copies were checked, the hash.
ResultBoxText finished_box_text(const FinishedRun& run);

// The cancelled run: how many files were filed, and that the rest stay in 00_INGEST.
std::string cancelled_message(std::size_t filed);

// The catalogue's message for ERR_INGEST_HAS_FOLDERS, then the first five folder
// names (one a line, control characters shown as '?') and "e mais N" for the rest.
std::string blocked_message(const std::vector<std::filesystem::path>& folders);

// Another job holds the runtime tree: names its process when known (pid > 0).
std::string job_running_message(long holder_pid);

// A batch too large for 10_PROCESSED's drive: the catalogue's message for
// ERR_NOT_ENOUGH_ROOM with both sizes as a person reads them ("1,5 GB").
std::string no_room_message(std::uint64_t needed, std::uint64_t free);

// A size in bytes with one decimal, in kB, MB or GB (powers of 1000, as file
// managers show them), with a decimal comma.
std::string size_text(std::uint64_t bytes);

}  // namespace sorvane
