#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <stop_token>

#include "folders/batch_progress.hpp"
#include "folders/file_filing.hpp"
#include "folders/job.hpp"

namespace sorvane::detail {

// How the files of a batch ended.
struct BatchEnd {
  FileCounts counts;
  std::optional<std::size_t> stopped_at;  // the first file a stop left in 00_INGEST
  std::exception_ptr escaped;             // a failing log write or progress report
};

// Files every file of the batch on both cores: the job thread copies the next
// files while the finishing thread names each copy, backs its file up and logs
// it, in the batch's order, so the log keeps the file order. A file counts as
// done (in the progress reports, sent from the finishing thread) once it is
// finished, and the next file is finished only after that report: a stop
// requested there leaves the next file, even when already copied, in 00_INGEST.
// The files after the one stopped are never moved.
BatchEnd file_batch(const Batch& batch, const std::stop_token& stop, BatchProgress& progress);

}  // namespace sorvane::detail
