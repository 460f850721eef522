#include "fileops/copy_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "fileops/exact_io.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane::detail {
namespace {

// Every stretch of this size is sent to the disk as soon as it is written
// (without waiting for it): the disk then works while the rest is copied and
// checked, and the job's one flush at the end finds little left to do.
constexpr std::uint64_t WRITE_BEHIND = std::uint64_t{8} << 20;

std::span<char> ring_of_this_thread(std::size_t which) {
  constexpr std::size_t size = CopyWriter::CHUNKS * CopyWriter::CHUNK_SIZE;
  thread_local std::vector<std::unique_ptr<char[]>> rings;
  while (rings.size() <= which) rings.push_back(std::make_unique_for_overwrite<char[]>(size));
  return {rings[which].get(), size};
}

}  // namespace

CopyWriter::CopyWriter(int to_fd, std::filesystem::path to, std::size_t ring)
    : fd_(to_fd),
      to_(std::move(to)),
      buffers_(ring_of_this_thread(ring)),
      thread_([this] { run(); }) {}

CopyWriter::~CopyWriter() {
  {
    Ring::Lock lock = chunks_.lock();
    chunks_.stop(lock);
    chunks_.close(lock);
  }
  thread_.join();
}

std::span<char> CopyWriter::buffer_of(Ring::Item chunk) const {
  return buffers_.subspan((chunk % CHUNKS) * CHUNK_SIZE, CHUNK_SIZE);
}

std::span<char> CopyWriter::free_buffer() {
  Ring::Lock lock = chunks_.lock();
  chunks_.wait_for_room(lock);
  throw_if_failed(lock);
  return buffer_of(chunks_.claimed(lock));
}

void CopyWriter::write(std::size_t length, std::uint64_t offset) {
  bool wake = false;
  {
    Ring::Lock lock = chunks_.lock();
    chunks_.next_slot() = {length, offset};
    chunks_.hand_over(lock);
    wake = chunks_.taker_waits(lock);
  }
  if (wake) chunks_.wake_taker();
}

void CopyWriter::finish() {
  Ring::Lock lock = chunks_.lock();
  chunks_.wait_until_all_taken(lock);
  throw_if_failed(lock);
}

void CopyWriter::throw_if_failed(const Ring::Lock& lock) const {
  if (const std::exception_ptr failure = chunks_.failure(lock)) std::rethrow_exception(failure);
}

void CopyWriter::run() {
  Ring::Lock lock = chunks_.lock();
  while (const Chunk* chunk = chunks_.next(lock)) {
    if (!chunks_.stopped(lock)) {
      const std::span<char> buffer = buffer_of(chunks_.taken(lock));
      const Chunk to_write = *chunk;
      lock.unlock();
      std::exception_ptr failure;
      try {
        write_exactly(fd_, buffer.data(), to_write.length, to_write.offset, to_);
        const std::uint64_t end = to_write.offset + to_write.length;
        if (end % WRITE_BEHIND == 0) {
          // Only a hint: a file system without it flushes at the end all the same.
          (void)::sync_file_range(fd_, static_cast<off_t>(end - WRITE_BEHIND),
                                  static_cast<off_t>(WRITE_BEHIND), SYNC_FILE_RANGE_WRITE);
        }
        bytes_written_.fetch_add(to_write.length, std::memory_order_relaxed);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure) chunks_.stop(lock, failure);
    }
    chunks_.release(lock);
    if (chunks_.givers_waiting(lock) > 0) chunks_.wake_giver();
  }
}

}  // namespace sorvane::detail
