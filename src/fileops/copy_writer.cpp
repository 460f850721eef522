#include "fileops/copy_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "fileops/exact_io.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane::detail {
namespace {

// Every stretch of this size is sent to the disk as soon as it is written
// (without waiting for it): the disk then works while the rest is copied and
// checked, and the job's one flush at the end finds little left to do.
constexpr std::uint64_t WRITE_BEHIND = std::uint64_t{8} << 20;

std::span<char> ring_of_this_thread() {
  constexpr std::size_t size = CopyWriter::CHUNKS * CopyWriter::CHUNK_SIZE;
  thread_local const std::unique_ptr<char[]> ring = std::make_unique_for_overwrite<char[]>(size);
  return {ring.get(), size};
}

}  // namespace

CopyWriter::CopyWriter(int to_fd, std::filesystem::path to)
    : fd_(to_fd), to_(std::move(to)), ring_(ring_of_this_thread()), thread_([this] { run(); }) {}

CopyWriter::~CopyWriter() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  handed_over_.notify_one();
  thread_.join();
}

std::span<char> CopyWriter::free_buffer() {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [&] { return failure_ || handed_ - done_ < CHUNKS; });
  throw_if_failed();
  return ring_.subspan((handed_ % CHUNKS) * CHUNK_SIZE, CHUNK_SIZE);
}

void CopyWriter::write(std::size_t length, std::uint64_t offset) {
  {
    const std::lock_guard lock(mutex_);
    chunks_[handed_ % CHUNKS] = {length, offset};
    ++handed_;
  }
  handed_over_.notify_one();
}

void CopyWriter::finish() {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [&] { return failure_ || done_ == handed_; });
  throw_if_failed();
}

void CopyWriter::throw_if_failed() const {
  if (failure_) std::rethrow_exception(failure_);
}

void CopyWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    handed_over_.wait(lock, [&] { return closing_ || done_ < handed_; });
    if (closing_) return;
    const std::size_t index = done_ % CHUNKS;
    const Chunk chunk = chunks_[index];
    lock.unlock();
    try {
      write_exactly(fd_, ring_.data() + index * CHUNK_SIZE, chunk.length, chunk.offset, to_);
      const std::uint64_t end = chunk.offset + chunk.length;
      if (end % WRITE_BEHIND == 0) {
        // Only a hint: a file system without it flushes at the end all the same.
        (void)::sync_file_range(fd_, static_cast<off_t>(end - WRITE_BEHIND),
                                static_cast<off_t>(WRITE_BEHIND), SYNC_FILE_RANGE_WRITE);
      }
      bytes_written_.fetch_add(chunk.length, std::memory_order_relaxed);
      lock.lock();
      ++done_;
    } catch (...) {
      lock.lock();
      failure_ = std::current_exception();
      written_.notify_one();
      return;
    }
    written_.notify_one();
  }
}

}  // namespace sorvane::detail
