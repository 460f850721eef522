#include "fileops/checked_data_copy.hpp"

#include <algorithm>
#include <array>

#include "fileops/copy_buffer.hpp"
#include "fileops/copy_writer.hpp"
#include "fileops/exact_io.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane::detail {

namespace {

// A copy of more than this writes on a thread of its own (CopyWriter). A smaller
// one is done before a thread would have started.
constexpr std::uint64_t WRITE_ON_ITS_OWN_THREAD_FROM = std::uint64_t{8} << 20;

std::size_t chunk_of(std::span<char> buffer, std::uint64_t left) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
}

// Reads a chunk into buffer and feeds it to the check: what the copy writes next.
std::size_t read_chunk(int from_fd, std::span<char> buffer, std::uint64_t size, std::uint64_t done,
                       const std::filesystem::path& from, ContentCheck& check) {
  const std::size_t length = chunk_of(buffer, size - done);
  read_exactly(from_fd, buffer.data(), length, done, from);
  check.update(buffer.data(), length);
  check.about_to_write(buffer.first(length), done);
  return length;
}

void copy_on_one_thread(int from_fd, int to_fd, std::uint64_t size,
                        const std::filesystem::path& from, const std::filesystem::path& to,
                        std::stop_token stop, const CopyProgress& progress, ContentCheck& check) {
  const std::span<char> buffer = copy_buffer();
  for (std::uint64_t done = 0; done < size;) {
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
  CopyWriter writer(to_fd, to);
  for (std::uint64_t done = 0; done < size;) {
    if (stop.stop_requested()) throw_cancelled("copy cancelled", to);
    const std::span<char> buffer = writer.free_buffer();
    const std::size_t length = read_chunk(from_fd, buffer, size, done, from, check);
    writer.write(length, done);
    done += length;
    if (progress) progress(writer.written());
  }
  writer.finish();
  if (progress) progress(size);
}

}  // namespace

void copy_data_checked(int from_fd, int to_fd, std::uint64_t size,
                       const std::filesystem::path& from, const std::filesystem::path& to,
                       std::stop_token stop, const CopyProgress& progress, ContentCheck& check) {
  if (size > WRITE_ON_ITS_OWN_THREAD_FROM) {
    copy_beside_its_writer(from_fd, to_fd, size, from, to, stop, progress, check);
  } else {
    copy_on_one_thread(from_fd, to_fd, size, from, to, stop, progress, check);
  }
  if (size == 0 && progress) progress(0);
}

void read_back(int fd, std::uint64_t size, const std::filesystem::path& name, ContentCheck& check) {
  const std::span<char> buffer = copy_buffer();
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t length = chunk_of(buffer, size - done);
    read_exactly(fd, buffer.data(), length, done, name);
    check.update(buffer.data(), length);
    done += length;
  }
}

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
