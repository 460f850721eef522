#include "folders/batch_bytes.hpp"

#include <algorithm>
#include <system_error>

namespace sorvane::detail {

namespace fs = std::filesystem;

// A file that cannot be measured counts as empty; the job reports its failure.
BatchBytes::BatchBytes(const FileList& files, const ByteProgressCallback& report)
    : report_(report) {
  if (!report_) return;
  sizes_.reserve(files.size());
  before_.reserve(files.size());
  for (const fs::path& file : files) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    sizes_.push_back(ec ? 0 : static_cast<std::uint64_t>(size));
    before_.push_back(total_);
    total_ += sizes_.back();
  }
}

CopyProgress BatchBytes::during(std::size_t index) {
  if (!report_ || index >= sizes_.size()) return {};
  return [this, before = before_[index], size = sizes_[index]](std::uint64_t copied) {
    send(before + std::min(copied, size));
  };
}

void BatchBytes::done(std::size_t index) {
  if (!report_ || index >= sizes_.size()) return;
  send(before_[index] + sizes_[index]);
}

void BatchBytes::send(std::uint64_t done) {
  sent_ = std::max(sent_, done);
  report_(sent_, total_);
}

}  // namespace sorvane::detail
