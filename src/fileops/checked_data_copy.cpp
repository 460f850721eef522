#include "fileops/checked_data_copy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "fileops/copy_buffer.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane::detail {

namespace {

// A large copy asks the kernel to start writing each stretch of this size to the
// disk as soon as it is written (without waiting for it): the disk then works
// while the rest is copied and checked, and the job's one flush at the end finds
// little left to do.
constexpr std::uint64_t kWriteBehind = std::uint64_t{8} << 20;

std::size_t chunk_of(std::span<char> buffer, std::uint64_t left) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
}

// Reads exactly length bytes at offset; a file that ends sooner fails.
void read_exactly(int fd, char* data, std::size_t length, std::uint64_t offset,
                  const std::filesystem::path& name) {
  while (length > 0) {
    const ssize_t got =
        retry_on_eintr([&] { return ::pread(fd, data, length, static_cast<off_t>(offset)); });
    if (got < 0) throw_errno(errno, "cannot read", name);
    if (got == 0) throw_errno(EIO, "ended early while being read", name);
    data += got;
    length -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
}

void write_exactly(int fd, const char* data, std::size_t length, std::uint64_t offset,
                   const std::filesystem::path& name) {
  while (length > 0) {
    const ssize_t written =
        retry_on_eintr([&] { return ::pwrite(fd, data, length, static_cast<off_t>(offset)); });
    if (written < 0) throw_errno(errno, "cannot write", name);
    data += written;
    length -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
}

}  // namespace

void copy_data_checked(int from_fd, int to_fd, std::uint64_t size,
                       const std::filesystem::path& from, const std::filesystem::path& to,
                       std::stop_token stop, const CopyProgress& progress, ContentCheck& check) {
  const std::span<char> buffer = copy_buffer();
  for (std::uint64_t done = 0; done < size;) {
    if (stop.stop_requested()) throw_cancelled("copy cancelled", to);
    const std::size_t length = chunk_of(buffer, size - done);
    read_exactly(from_fd, buffer.data(), length, done, from);
    check.update(buffer.data(), length);
    check.about_to_write(buffer.first(length), done);
    write_exactly(to_fd, buffer.data(), length, done, to);
    done += length;
    if (done % kWriteBehind == 0) {
      // Only a hint: a file system without it flushes at the end all the same.
      (void)::sync_file_range(to_fd, static_cast<off_t>(done - kWriteBehind),
                              static_cast<off_t>(kWriteBehind), SYNC_FILE_RANGE_WRITE);
    }
    if (progress) progress(done);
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
