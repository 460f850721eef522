/*
 * Measures the files of a batch and turns the work of two threads into one stream of progress
 * reports. The sizes become running sums, so a file's start and end in the batch are two
 * neighbouring entries. Copy progress and finished files take the same mutex before they report,
 * and the highest byte count sent so far is kept under it.
 */
#include "folders/batch_progress.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace sorvane::detail {

namespace fs = std::filesystem;

namespace {

// A batch this long is measured on two threads: a status read is a system call
// and little else, and the copies wait for the sizes.
constexpr std::size_t MEASURED_ON_TWO_THREADS_FROM = 2000;

void measure_range(const FileList& files, std::size_t from, std::size_t to,
                   std::vector<std::uint64_t>& sizes) {
  for (std::size_t i = from; i < to; ++i) {
    struct stat followed {};
    const fs::path file = files[i];
    const bool regular = ::stat(file.c_str(), &followed) == 0 && S_ISREG(followed.st_mode);
    sizes[i] = regular ? static_cast<std::uint64_t>(followed.st_size) : 0;
  }
}

}  // namespace

std::vector<std::uint64_t> measure_file_sizes(const FileList& files) {
  // Sized in full up front: both threads write their own elements and the vector never grows, so
  // they need no lock. With 2001 files this thread measures 1000 and the other 1001.
  std::vector<std::uint64_t> sizes(files.size());
  if (files.size() < MEASURED_ON_TWO_THREADS_FROM) {
    measure_range(files, 0, files.size(), sizes);
    return sizes;
  }
  const std::size_t half = files.size() / 2;
  std::thread second([&] { measure_range(files, half, files.size(), sizes); });
  measure_range(files, 0, half, sizes);
  second.join();
  return sizes;
}

BatchProgress::BatchProgress(std::vector<std::uint64_t> sizes, const ProgressCallback& files,
                             const ByteProgressCallback& bytes)
    : files_(files), bytes_(bytes), file_count_(sizes.size()) {
  if (!bytes_) return;
  // The sizes become the bytes before each file, in place.
  before_ = std::move(sizes);
  std::uint64_t total = 0;
  // exchange() stores the sum so far and yields the old size, which is then added. Sizes 10, 20,
  // 30 become 0, 10, 30, and the total 60 goes last.
  for (std::uint64_t& entry : before_) total += std::exchange(entry, total);
  before_.push_back(total);
}

CopyProgress BatchProgress::during(std::size_t index) {
  // There is one entry more than files, so index + 1 must exist for the size to be the difference
  // of two entries.
  if (!bytes_ || index + 1 >= before_.size()) return {};
  return [this, before = before_[index],
          size = before_[index + 1] - before_[index]](std::uint64_t copied) {
    const std::lock_guard lock(sending_);
    send_bytes(before + std::min(copied, size));
  };
}

// The callbacks run with the mutex held, so they must not call back into this object's reports.
void BatchProgress::done(std::size_t index) {
  const std::lock_guard lock(sending_);
  if (bytes_ && index + 1 < before_.size()) send_bytes(before_[index + 1]);
  if (files_) files_(index + 1, file_count_);
}

void BatchProgress::send_bytes(std::uint64_t done) {
  // A copy running ahead may already have reported 45 bytes when an earlier file finishes at 10;
  // 45 is then sent again.
  sent_ = std::max(sent_, done);
  bytes_(sent_, before_.back());
}

}  // namespace sorvane::detail
