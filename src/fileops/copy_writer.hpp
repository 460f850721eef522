#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <thread>

#include "fileops/ordered_ring.hpp"

namespace sorvane::detail {

// Writes the chunks of one copy on a thread of its own, in the order they are
// handed over, while the caller reads and checks the next ones. On a large file
// the write into the page cache (each new page is cleared before it is filled)
// costs about as much as the read and the hash together, so the two halves of
// the copy then run on two cores.
//
//   CopyWriter writer(to_fd, to);
//   for (each chunk) {
//     std::span<char> buffer = writer.free_buffer();
//     ... fill buffer with length bytes ...
//     writer.write(length, offset);
//   }
//   writer.finish();
//
// A write that fails stops the writer; its error is thrown by the next
// free_buffer() or finish(). The writer uses one of the calling thread's rings
// of buffers: one writer per ring at a time on a thread (a copy to several
// targets from one read takes a ring per target).
class CopyWriter {
 public:
  // Eight chunks of 128 KiB in flight: each chunk is still in the reading core's
  // cache when it is hashed, and in the writing core's when it is copied into the
  // page cache. Chunks of 1 MiB made the same copy half as fast.
  static constexpr std::size_t CHUNKS = 8;
  static constexpr std::size_t CHUNK_SIZE = 128 << 10;

  CopyWriter(int to_fd, std::filesystem::path to, std::size_t ring = 0);
  // Leaves the chunks not yet written (the copy is being given up) and waits for
  // the one being written.
  ~CopyWriter();

  CopyWriter(const CopyWriter&) = delete;
  CopyWriter& operator=(const CopyWriter&) = delete;

  // A buffer of CHUNK_SIZE to fill, once one is free.
  std::span<char> free_buffer();
  // Hands over the buffer free_buffer() gave, holding length bytes of the file
  // from offset.
  void write(std::size_t length, std::uint64_t offset);
  // Waits until every chunk handed over is written.
  void finish();
  // Bytes written so far.
  std::uint64_t written() const { return bytes_written_.load(std::memory_order_relaxed); }

 private:
  struct Chunk {
    std::size_t length = 0;
    std::uint64_t offset = 0;
  };
  using Ring = OrderedRing<Chunk>;

  void run();
  // The buffer of a chunk: the one of its slot in the ring.
  std::span<char> buffer_of(Ring::Item chunk) const;
  void throw_if_failed(const Ring::Lock& lock) const;

  const int fd_;
  const std::filesystem::path to_;
  const std::span<char> buffers_;  // CHUNKS buffers of CHUNK_SIZE, one after another
  // A write that fails stops the ring; once the copy is given up, the destructor
  // does. Either way the chunks left are not written.
  Ring chunks_{CHUNKS};
  std::atomic<std::uint64_t> bytes_written_{0};
  std::thread thread_;  // last: it starts once the rest is in place
};

}  // namespace sorvane::detail
