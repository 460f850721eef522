#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "fileops/file_ops.hpp"
#include "folders/checked_filing.hpp"
#include "folders/destination.hpp"
#include "folders/failure_causes.hpp"
#include "folders/file_list.hpp"
#include "folders/job.hpp"
#include "folders/job_context.hpp"
#include "folders/job_report_step.hpp"
#include "folders/prepared_file.hpp"

namespace sorvane::detail {

// What became of one file of a batch: filed (its copy named and the file in the
// backup), failed (logged, nothing of it left in the project folder) or stopped
// (left in 00_INGEST, with no copy of it left).
enum class FileOutcome { filed, failed, stopped };

// What every file of one batch shares.
struct Batch {
  const JobContext& job;
  std::span<const Destination> destinations;  // the project folder first
  const FileList& files;
  std::string batch_hash;
  const JobTestHooks& hooks;
  ReportRecords* report = nullptr;  // null when the job writes no report
  SenderCheck* sender = nullptr;    // null when the batch brought no hash list

  // The project folder under 10_PROCESSED, which holds the backups too.
  const Destination& project() const { return destinations.front(); }
};

// The files of a batch filed and failed so far.
struct FileCounts {
  std::size_t filed = 0;
  std::size_t failed = 0;
  FailureCauses causes;            // why the failed ones failed
  std::uint64_t filed_bytes = 0;   // the sizes of the copies filed
  std::size_t shared_extents = 0;  // filed files whose copy shares the backup's blocks
};

// The category folders a batch has made sure of: once each, not once a file. A
// folder removed later fails the files that follow, which stay in 00_INGEST.
using FoldersMade = std::vector<std::string_view>;

// The first half of filing a file, on the job thread: its category copy on each
// destination, made (and checked) in an unnamed file of the category folder. Nothing is copied
// once a stop is requested; a stop during the copy leaves the copy's
// cancellation as the failure.
PreparedFile prepare_file(const Batch& batch, std::size_t index, const std::stop_token& stop,
                          const CopyProgress& copy_progress, FoldersMade& folders_made);

// The second half begins on the naming thread, which names the category copies,
// noting the file in hand first (see FileInHand). Returns false, naming nothing,
// when a stop was requested. A failure is kept in prepared.failure, for the
// moving thread to log in its turn; the copies named before it are taken back.
bool name_file(const Batch& batch, PreparedFile& prepared, const std::stop_token& stop);

// And ends on the moving thread, which moves the original into the backup, in
// the order of the batch: the one place a stop is honoured for good. A stop
// requested before the original moves leaves the file in 00_INGEST, its named
// copy taken back; past that point the file is finished. The file is counted
// before its OK or FAIL line is logged (a failing OK line counts it in both); a
// failure of the file is logged, not propagated: only the FAIL line writes
// themselves propagate.
FileOutcome finish_file(const Batch& batch, PreparedFile& prepared, const std::stop_token& stop,
                        FileCounts& counts);

// Takes back the named copies of a file that will not be finished (it stays in
// 00_INGEST): a stop, or a moving thread that stopped before it. A copy that
// cannot be removed keeps the note of the files in hand for the next job.
void take_back_copy(const Batch& batch, PreparedFile& prepared) noexcept;

}  // namespace sorvane::detail
