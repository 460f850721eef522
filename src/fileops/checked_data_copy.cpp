/*
 * Moves file data through this process so that one read of the source serves both the content
 * check and the write. Small copies loop over the calling thread's copy_buffer(); larger ones give
 * each target a CopyWriter and fill its ring while earlier chunks go out. In each loop, done is
 * both the bytes handled so far and the offset of the next chunk. Failures and cancellation leave
 * as exceptions, with targets possibly half written. Resetting the check and taking its digest are
 * left to the caller.
 */
#include "fileops/checked_data_copy.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "fileops/copy_buffer.hpp"
#include "fileops/copy_writer.hpp"
#include "fileops/exact_io.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane::detail {

namespace {

// A copy of more than this writes on a thread of its own (CopyWriter). A smaller
// one is done before a thread would have started.
constexpr std::uint64_t WRITE_ON_ITS_OWN_THREAD_FROM = std::uint64_t{8} << 20;

// The minimum is taken in 64 bits, so a large remainder is not cut before the comparison. With 300
// KiB left and a 128 KiB buffer, the chunks are 128, 128 and 44 KiB.
std::size_t chunk_of(std::span<char> buffer, std::uint64_t left) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
}

// Reads a chunk into buffer and feeds it to the check: what the copy writes next.
std::size_t read_chunk(int from_fd, std::span<char> buffer, std::uint64_t size, std::uint64_t done,
                       const std::filesystem::path& from, ContentCheck& check) {
  const std::size_t length = chunk_of(buffer, size - done);
  read_exactly(from_fd, buffer.data(), length, done, from);
  // The check sees the bytes as read, before about_to_write may change them: a change there
  // reaches the target but not the source's digest, so a read-back can reveal it.
  check.update(buffer.data(), length);
  check.about_to_write(buffer.first(length), done);
  return length;
}

void copy_on_one_thread(int from_fd, int to_fd, std::uint64_t size,
                        const std::filesystem::path& from, const std::filesystem::path& to,
                        std::stop_token stop, const CopyProgress& progress, ContentCheck& check) {
  const std::span<char> buffer = copy_buffer();
  for (std::uint64_t done = 0; done < size;) {
    // Looked at before each read, so a chunk already read is still written whole, and a stop
    // requested during the last chunk no longer cancels.
    if (stop.stop_requested()) throw_cancelled("copy cancelled", to);
    const std::size_t length = read_chunk(from_fd, buffer, size, done, from, check);
    write_exactly(to_fd, buffer.data(), length, done, to);
    done += length;
    if (progress) progress(done);
  }
}

// Progress hears the bytes written, which trail the bytes read by at most the
// writer's chunks in flight.
void copy_beside_its_writer(int from_fd, int to_fd, std::uint64_t size,
                            const std::filesystem::path& from, const std::filesystem::path& to,
                            std::stop_token stop, const CopyProgress& progress,
                            ContentCheck& check) {
  // If the loop throws, the destructor drops the waiting chunks and joins the thread, so nothing
  // writes to to_fd after this function is left.
  CopyWriter writer(to_fd, to);
  for (std::uint64_t done = 0; done < size;) {
    if (stop.stop_requested()) throw_cancelled("copy cancelled", to);
    // Blocks while all eight chunks are in flight, which keeps reading at most 1 MiB ahead, and
    // throws the error of an earlier failed write.
    const std::span<char> buffer = writer.free_buffer();
    const std::size_t length = read_chunk(from_fd, buffer, size, done, from, check);
    writer.write(length, done);
    done += length;
    if (progress) progress(writer.written());
  }
  // Needed before success is reported: the destructor alone would drop waiting chunks and lose the
  // error of a late write.
  writer.finish();
  if (progress) progress(size);
}

void copy_to_all_on_one_thread(int from_fd, std::span<const CopyTarget> targets, std::uint64_t size,
                               const std::filesystem::path& from, std::stop_token stop,
                               const CopyProgress& progress, ContentCheck& check) {
  const std::span<char> buffer = copy_buffer();
  for (std::uint64_t done = 0; done < size;) {
    if (stop.stop_requested()) throw_cancelled("copy cancelled", targets.front().name);
    const std::size_t length = read_chunk(from_fd, buffer, size, done, from, check);
    for (const CopyTarget& target : targets) {
      write_exactly(target.fd, buffer.data(), length, done, target.name);
    }
    done += length;
    if (progress) progress(done);
  }
}

// The first writer's buffer takes the read; the others get a copy of it, which
// costs little beside a disk's write.
void copy_to_all_beside_their_writers(int from_fd, std::span<const CopyTarget> targets,
                                      std::uint64_t size, const std::filesystem::path& from,
                                      std::stop_token stop, const CopyProgress& progress,
                                      ContentCheck& check) {
  // Held by pointer because a CopyWriter cannot be copied or moved. The index picks the ring, so
  // no two writers share buffers.
  std::vector<std::unique_ptr<CopyWriter>> writers;
  writers.reserve(targets.size());
  for (std::size_t at = 0; at < targets.size(); ++at) {
    writers.push_back(std::make_unique<CopyWriter>(targets[at].fd, targets[at].name, at));
  }
  // The slowest target counts: with writers at 384 and 256 KiB, progress hears 256 KiB.
  const auto written_by_all = [&writers] {
    std::uint64_t least = writers.front()->written();
    for (const auto& writer : writers) least = std::min(least, writer->written());
    return least;
  };
  for (std::uint64_t done = 0; done < size;) {
    if (stop.stop_requested()) throw_cancelled("copy cancelled", targets.front().name);
    const std::span<char> buffer = writers.front()->free_buffer();
    const std::size_t length = read_chunk(from_fd, buffer, size, done, from, check);
    // Each free_buffer() waits for room in its own ring, so a slow target holds back the reading
    // for all of them.
    for (std::size_t at = 1; at < writers.size(); ++at) {
      std::memcpy(writers[at]->free_buffer().data(), buffer.data(), length);
      writers[at]->write(length, done);
    }
    writers.front()->write(length, done);
    done += length;
    if (progress) progress(written_by_all());
  }
  // Waits in target order; if one throws, destroying the vector stops and joins the others.
  for (const auto& writer : writers) writer->finish();
  if (progress) progress(size);
}

}  // namespace

void copy_data_checked(int from_fd, int to_fd, std::uint64_t size,
                       const std::filesystem::path& from, const std::filesystem::path& to,
                       std::stop_token stop, const CopyProgress& progress, ContentCheck& check) {
  // Exactly 8 MiB, 64 chunks, still stays on one thread; one byte more starts a writer.
  if (size > WRITE_ON_ITS_OWN_THREAD_FROM) {
    copy_beside_its_writer(from_fd, to_fd, size, from, to, stop, progress, check);
  } else {
    copy_on_one_thread(from_fd, to_fd, size, from, to, stop, progress, check);
  }
  // An empty file never enters the loop on one thread, so its only progress call is made here.
  if (size == 0 && progress) progress(0);
}

void copy_data_checked(int from_fd, std::span<const CopyTarget> targets, std::uint64_t size,
                       const std::filesystem::path& from, std::stop_token stop,
                       const CopyProgress& progress, ContentCheck& check) {
  // targets must not be empty, as the paths below use its front.
  if (targets.size() == 1) {
    copy_data_checked(from_fd, targets.front().fd, size, from, targets.front().name, stop, progress,
                      check);
    return;
  }
  if (size > WRITE_ON_ITS_OWN_THREAD_FROM) {
    copy_to_all_beside_their_writers(from_fd, targets, size, from, stop, progress, check);
  } else {
    copy_to_all_on_one_thread(from_fd, targets, size, from, stop, progress, check);
  }
  if (size == 0 && progress) progress(0);
}

// Takes no stop token, so it runs to size or throws, and overwrites this thread's copy_buffer().
void read_back(int fd, std::uint64_t size, const std::filesystem::path& name, ContentCheck& check) {
  const std::span<char> buffer = copy_buffer();
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t length = chunk_of(buffer, size - done);
    read_exactly(fd, buffer.data(), length, done, name);
    check.update(buffer.data(), length);
    done += length;
  }
}

// Reuses one constant block: 150 KiB is fed as 64, 64 and 22 KiB, and a length of 0 feeds nothing.
void feed_zeros(ContentCheck& check, std::uint64_t length) {
  static constexpr std::array<char, 64 * 1024> kZeros{};
  while (length > 0) {
    const std::size_t part =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, kZeros.size()));
    check.update(kZeros.data(), part);
    length -= part;
  }
}

}  // namespace sorvane::detail
