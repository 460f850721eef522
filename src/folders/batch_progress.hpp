#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "fileops/file_ops.hpp"
#include "folders/file_list.hpp"
#include "folders/job.hpp"

namespace sorvane::detail {

// The size of each file of the batch as it starts, following links; 0 for a file
// that cannot be measured or is no regular file (the job reports its failure).
std::vector<std::uint64_t> measure_file_sizes(const FileList& files);

// The progress reports of one batch: the files done, and the bytes of the files
// before the one being copied plus what its copy has done, against the sizes of
// all files as they were when the batch started. Copies run ahead of the files
// being finished, on another thread, so the reports come from both threads: they
// go out one at a time, and the byte reports never go back (each is at least the
// one before it).
class BatchProgress {
 public:
  // sizes as measure_file_sizes() gives them; either callback may be empty.
  BatchProgress(std::vector<std::uint64_t> sizes, const ProgressCallback& files,
                const ByteProgressCallback& bytes);

  // The copy progress of file `index`; empty when there is nothing to report to.
  CopyProgress during(std::size_t index);
  // File `index` is done (filed or failed): its whole size counts, and the files
  // up to it.
  void done(std::size_t index);

 private:
  void send_bytes(std::uint64_t done);

  const ProgressCallback& files_;
  const ByteProgressCallback& bytes_;
  std::size_t file_count_;
  // The bytes of the files before each one, and last the batch's total.
  std::vector<std::uint64_t> before_;
  std::uint64_t sent_ = 0;  // the last byte report
  std::mutex sending_;
};

}  // namespace sorvane::detail
