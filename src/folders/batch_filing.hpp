#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <stop_token>

#include "folders/batch_bytes.hpp"
#include "folders/file_filing.hpp"
#include "folders/job.hpp"

namespace sorvane::detail {

// How the files of a batch ended.
struct BatchEnd {
  FileCounts counts;
  std::optional<std::size_t> stopped_at;  // the first file a stop left in 00_INGEST
  std::exception_ptr escaped;             // a failing log write or progress report
};

// Files every file of the batch on both cores: the job thread copies file N+1
// while the finishing thread names file N's copy, backs file N up and logs it, so
// the log keeps the file order. A file counts as done (in the progress reports)
// once it is finished, and the next one is handed over only after that report:
// a stop requested there leaves the next file, already copied, in 00_INGEST.
// The files after the one stopped are never touched.
BatchEnd file_batch(const Batch& batch, const std::stop_token& stop, BatchBytes& bytes,
                    const ProgressCallback& progress);

}  // namespace sorvane::detail
