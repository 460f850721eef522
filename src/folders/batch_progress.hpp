#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "fileops/file_ops.hpp"
#include "folders/file_list.hpp"
#include "folders/job.hpp"

namespace sorvane::detail {

// The byte report of one batch: the bytes of the files before the one being
// copied plus what its copy has done, against the sizes of all files as they
// were when the batch started. A file is copied while the one before it is
// still being finished, so the reports never go back: each is at least the one
// before it. Without a callback it stats nothing and reports nothing.
class BatchBytes {
 public:
  BatchBytes(const FileList& files, const ByteProgressCallback& report);

  // The copy progress of file `index`; empty when there is nothing to report to.
  CopyProgress during(std::size_t index);
  // File `index` is done (filed or failed): its whole size counts.
  void done(std::size_t index);

 private:
  void send(std::uint64_t done);

  const ByteProgressCallback& report_;
  std::vector<std::uint64_t> sizes_;
  std::vector<std::uint64_t> before_;  // bytes of the files before each one
  std::uint64_t total_ = 0;
  std::uint64_t sent_ = 0;  // the last report
};

}  // namespace sorvane::detail
