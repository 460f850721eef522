/*
 * Measures a batch's files once, then turns the progress of single copies into byte reports for
 * the whole batch. A running sum of finished files is the base for the copy in hand, so done() has
 * to follow each file in order.
 */
#include "folders/batch_bytes.hpp"

#include <algorithm>
#include <system_error>

namespace sorvane::detail {

namespace fs = std::filesystem;

// A file that cannot be measured counts as empty; the job reports its failure.
BatchBytes::BatchBytes(const std::vector<fs::path>& files, const ByteProgressCallback& report)
    : report_(report) {
  if (!report_) return;
  sizes_.reserve(files.size());
  for (const fs::path& file : files) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    sizes_.push_back(ec ? 0 : static_cast<std::uint64_t>(size));
    total_ += sizes_.back();
  }
}

CopyProgress BatchBytes::during(std::size_t index) const {
  if (!report_ || index >= sizes_.size()) return {};
  // The base is read at each call, the size is fixed here. With sizes 10 and 20, 5 bytes into the
  // second file report 15 of 30; a file that has grown stops at its measured size.
  return [this, size = sizes_[index]](std::uint64_t copied) {
    report_(before_ + std::min(copied, size), total_);
  };
}

void BatchBytes::done(std::size_t index) {
  if (!report_ || index >= sizes_.size()) return;
  before_ += sizes_[index];
  report_(before_, total_);
}

}  // namespace sorvane::detail
