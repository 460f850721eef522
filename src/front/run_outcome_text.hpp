#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "folders/job_outcome.hpp"

// The texts a run ends with: the window's boxes and the launcher's lines on
// stderr, for every way a job can end.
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
  // Files that matched the hash lists the batch brought, of how many; absent
  // when it brought none.
  std::optional<std::pair<std::size_t, std::size_t>> sender_lists;
  // Each mirror's copy of the project folder, in the order given; empty without
  // mirrors, and the box then names the project folder alone.
  std::vector<std::string> mirror_folders;
};

struct ResultBoxText {
  bool warning = false;  // some files failed, or the job was refused
  bool error = false;    // a failure escaped the job
  std::string title;
  std::string message;
};

// All filed: the defined "Processamento concluido." text with the job log. Any
// failed: the counts and the job log, as a warning. Both then name the project
// folder (and each mirror's copy of it), when copies were checked, the hash,
// and with a sender's list, how many files matched it.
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

// The window's box for how a job ended. A finished job's box is
// finished_box_text() of its result; a stopped one's names the files filed; a
// refused one says why and that nothing was touched; a failed one is the fixed
// run-failure box.
ResultBoxText outcome_box_text(const JobOutcome& outcome);

// The launcher's lines on stderr for how a job ended, each ending in a line
// break: why it was refused or failed, that it was stopped, why the batch was
// not filed, or why files failed (a line per cause, with the first names);
// empty for a job that filed every file.
struct ConsoleContext {
  std::string_view stop_signal;  // what stopped a job ("SIGINT"; "stop" when no signal came)
  // A failure's lines send the user to error.log only when its report is there:
  // not when the drive of the runtime tree is gone.
  bool error_report_written = true;
};
std::string outcome_console_text(const JobOutcome& outcome, const ConsoleContext& context);

// A count as a person reads it, with a dot between thousands: "1.000".
std::string count_text(std::size_t count);

// The end of a run in one line, for a desktop notification: "1.000 arquivos
// arquivados, 3 com falha", "Processamento cancelado: 12 arquivos arquivados",
// "O processamento falhou".
std::string run_notice_line(const FinishedRun& run);
std::string cancelled_notice_line(std::size_t filed);
std::string failed_notice_line();
// The same for any ending of a job: a refused one says why in the box's title.
std::string outcome_notice_line(const JobOutcome& outcome);

// A size in bytes with one decimal, in kB, MB or GB (powers of 1000, as file
// managers show them), with a decimal comma.
std::string size_text(std::uint64_t bytes);

}  // namespace sorvane
