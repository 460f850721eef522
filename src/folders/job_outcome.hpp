#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "folders/job_status.hpp"
#include "folders/sender_list_counts.hpp"

namespace sorvane {

// Why files failed, one entry per err= word, in the order first met: how many
// failed so, and the names of the first few.
struct FailureCause {
  std::string err;    // the job log's word: "not_connected"
  std::string cause;  // the same in plain words: "Transport endpoint is not connected"
  std::size_t count = 0;
  std::vector<std::string> first_files;  // at most FIRST_FILES names
  static constexpr std::size_t FIRST_FILES = 3;
};

// One mirror folder a batch was filed to: MIRROR/{project folder name}/ with
// its own logs and history.
struct MirrorResult {
  std::string mirror;        // the folder as the request named it
  std::string project_root;  // the batch's folder in it
  std::optional<std::string> manifest;
  std::optional<std::string> history_error;
  std::optional<std::string> report;
  std::optional<std::string> report_pdf;
};

// What a job that ran did.
struct JobResult {
  JobStatus status = JobStatus::ok;
  std::optional<std::size_t> ok;
  std::optional<std::size_t> fail;
  std::string exec_id;
  std::optional<std::string> batch_hash;
  std::optional<std::string> project_root;
  std::string job_log;
  // Checked filing (absent with KELM_VERIFY=off): the hash the copies were
  // checked with ("xxh64"), the history generation written into the project
  // folder, or why it could not be written (the run then counts as partly failed).
  std::optional<std::string> copy_check;
  std::optional<std::string> manifest;
  std::optional<std::string> history_error;
  // The job report (logs/REPORT_<stamp>_<exec id>.html), absent when none was
  // written: KELM_REPORT=off, no file filed, or the report failed (the system log
  // says why).
  std::optional<std::string> report;
  std::vector<FailureCause> failures;  // empty when no file failed
  // The hash lists the batch brought and how its files fared against them;
  // absent when it brought none it could read, or with KELM_SENDER_LISTS=off.
  std::optional<SenderListCounts> sender_lists;
  // The same report as a PDF (logs/REPORT_<stamp>_<exec id>.pdf), absent as the
  // page is, and with KELM_REPORT=html.
  std::optional<std::string> report_pdf;
  // A batch's filing, from the start of its first copy until its copies were on
  // the disk, by a steady clock; and the bytes of the files it filed.
  std::optional<double> seconds;
  std::optional<std::uint64_t> bytes;
  // The mirror folders the batch was filed to as well, in the order given.
  std::vector<MirrorResult> mirrors;
};

// What a batch needs on 10_PROCESSED's file system and what that file system
// has free, both in bytes.
struct BatchRoom {
  std::uint64_t needed = 0;
  std::uint64_t free = 0;
  bool fits() const { return needed <= free; }
};

// Another job, in this process or another, files from the same runtime tree.
// holder_pid is the process that holds the lock, 0 when it cannot be read.
struct AnotherJobRunning {
  std::filesystem::path lock_file;
  long holder_pid = 0;
};

// The batch does not fit on 10_PROCESSED's file system.
struct NotEnoughRoom {
  BatchRoom room;
};

// The files of 00_INGEST cannot be moved out of it (a read-only file system, a
// write-protected card, a folder this user may not write): each would be copied
// and then fail. error is the errno that says why.
struct IngestReadOnly {
  std::filesystem::path ingest_dir;
  int error = 0;
};

// Why a mirror folder cannot take the batch.
enum class MirrorProblem {
  missing,          // it does not exist (error: the errno of the lookup)
  not_a_folder,     // it names something else than a folder
  not_writable,     // a new folder cannot be made in it (error says why)
  not_enough_room,  // room says what the batch needs and what it has free
  same_drive,       // it lies inside the runtime tree or another destination
};

// A mirror folder the batch cannot be filed to.
struct MirrorRefused {
  std::filesystem::path mirror;
  MirrorProblem problem = MirrorProblem::missing;
  int error = 0;
  BatchRoom room;
};

// Why a job touched nothing; the system log has said so.
using JobRefusal = std::variant<AnotherJobRunning, NotEnoughRoom, IngestReadOnly, MirrorRefused>;

// How one job ended, the one value both front ends take from it:
// - it ran: result says how (filed, stopped, nothing to file, blocked);
// - it was refused before it touched anything: refusal says why;
// - a failure escaped it (ERR_RUN_FAILED): failure holds it. When the batch had
//   begun, its closing lines and job-log copy were attempted first.
struct JobOutcome {
  JobResult result;
  std::optional<JobRefusal> refusal;
  std::exception_ptr failure;

  bool ran() const { return !refusal && !failure; }
  bool cancelled() const { return ran() && result.status == JobStatus::cancelled; }
};

namespace detail {

// Carries a refusal from where it is found to the job's edge, which turns it
// into the outcome.
struct JobRefused : std::runtime_error {
  explicit JobRefused(JobRefusal why);
  JobRefusal refusal;
};

}  // namespace detail
}  // namespace sorvane
