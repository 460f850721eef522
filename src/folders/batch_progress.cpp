#include "folders/batch_progress.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace sorvane::detail {

namespace fs = std::filesystem;

std::vector<std::uint64_t> measure_file_sizes(const FileList& files) {
  std::vector<std::uint64_t> sizes;
  sizes.reserve(files.size());
  for (const fs::path& file : files) {
    struct stat followed {};
    const bool regular = ::stat(file.c_str(), &followed) == 0 && S_ISREG(followed.st_mode);
    sizes.push_back(regular ? static_cast<std::uint64_t>(followed.st_size) : 0);
  }
  return sizes;
}

BatchProgress::BatchProgress(std::vector<std::uint64_t> sizes, const ProgressCallback& files,
                             const ByteProgressCallback& bytes)
    : files_(files), bytes_(bytes), file_count_(sizes.size()) {
  if (!bytes_) return;
  // The sizes become the bytes before each file, in place.
  before_ = std::move(sizes);
  std::uint64_t total = 0;
  for (std::uint64_t& entry : before_) total += std::exchange(entry, total);
  before_.push_back(total);
}

CopyProgress BatchProgress::during(std::size_t index) {
  if (!bytes_ || index + 1 >= before_.size()) return {};
  return [this, before = before_[index],
          size = before_[index + 1] - before_[index]](std::uint64_t copied) {
    const std::lock_guard lock(sending_);
    send_bytes(before + std::min(copied, size));
  };
}

void BatchProgress::done(std::size_t index) {
  const std::lock_guard lock(sending_);
  if (bytes_ && index + 1 < before_.size()) send_bytes(before_[index + 1]);
  if (files_) files_(index + 1, file_count_);
}

void BatchProgress::send_bytes(std::uint64_t done) {
  sent_ = std::max(sent_, done);
  bytes_(sent_, before_.back());
}

}  // namespace sorvane::detail
