#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "fileops/file_ops.hpp"
#include "folders/job.hpp"

namespace sorvane::detail {

// The byte report of one batch: the bytes of the files before the one in hand
// plus what its copy has done, against the sizes of all files as they were when
// the batch started. Without a callback it stats nothing and reports nothing.
class BatchBytes {
 public:
  BatchBytes(const std::vector<std::filesystem::path>& files, const ByteProgressCallback& report);

  // The copy progress of file `index`; empty when there is nothing to report to.
  CopyProgress during(std::size_t index) const;
  // File `index` is done (filed or failed): its whole size counts.
  void done(std::size_t index);

 private:
  const ByteProgressCallback& report_;
  std::vector<std::uint64_t> sizes_;
  std::uint64_t total_ = 0;
  std::uint64_t before_ = 0;  // bytes of the files already done
};

}  // namespace sorvane::detail
