/*
 * Computes a file's digests in several formats in a single pass over its bytes. hash_file() opens
 * a path and holds it for the length of the call, while hash_open_file() works on a descriptor
 * that stays the caller's. Both lead to hash_descriptor(), which feeds each piece it reads to one
 * Hasher per format. The overloads differ in who provides the buffer, whether the size is known
 * and whether a stop can end the reading.
 */
#include "mhl/file_hash.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>

#include "mhl/hasher.hpp"

namespace sorvane::mhl {
namespace {

// Used when the caller brings no buffer.
constexpr std::size_t READ_BUFFER_SIZE = 1 << 20;

// Owns its descriptor. Copying is ruled out because two owners would close the same number twice,
// and the second close could hit a file opened in between.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::filesystem::path& file)
      : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + file.string());
  }
  ~ReadOnlyFile() { ::close(fd_); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Reads to the end of the file. With its size known, a file that fits the buffer
// gets no read-ahead hint, and a short read at that size is its end.
std::vector<Digest> hash_descriptor(int fd, const std::vector<HashFormat>& formats,
                                    const std::filesystem::path& name, std::span<char> buffer,
                                    std::optional<std::uint64_t> size,
                                    const std::stop_token& stop = {}) {
  std::vector<Hasher> hashers;
  hashers.reserve(formats.size());
  for (const HashFormat format : formats) hashers.emplace_back(format);

  // Only hints: a file system that ignores them still gives the right bytes.
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  // An unknown size is treated as a large one.
  if (!size || *size > buffer.size()) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  for (off_t offset = 0;;) {
    if (stop.stop_requested()) throw ReadStopped();
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
    // The offset has not moved, so the same range is read again, after another look at stop.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::system_error(errno, std::generic_category(), "read " + name.string());
    // An empty file ends here at once, with the digests of no bytes. A buffer without room would
    // also give 0 for a full file, so it must not be empty.
    if (got == 0) break;
    offset += got;
    for (Hasher& hasher : hashers) hasher.update(buffer.data(), static_cast<std::size_t>(got));
    // A 10-byte file with a 1 MiB buffer ends after its first read. A file of exactly 1 MiB fills
    // the buffer, so it takes one more read that returns 0. A short read before size is reached
    // just goes on.
    if (size && static_cast<std::size_t>(got) < buffer.size() &&
        static_cast<std::uint64_t>(offset) >= *size) {
      break;
    }
  }
  std::vector<Digest> digests;
  digests.reserve(hashers.size());
  for (Hasher& hasher : hashers) digests.push_back(hasher.digest());
  return digests;
}

}  // namespace

std::vector<Digest> hash_open_file(int fd, const std::vector<HashFormat>& formats,
                                   const std::filesystem::path& name) {
  // Plain new leaves the bytes unset, where std::make_unique would zero the whole buffer before it
  // is overwritten.
  const std::unique_ptr<char[]> buffer(new char[READ_BUFFER_SIZE]);
  return hash_open_file(fd, formats, name, std::span<char>(buffer.get(), READ_BUFFER_SIZE));
}

std::vector<Digest> hash_open_file(int fd, const std::vector<HashFormat>& formats,
                                   const std::filesystem::path& name, std::span<char> buffer) {
  return hash_descriptor(fd, formats, name, buffer, std::nullopt);
}

std::vector<Digest> hash_open_file(int fd, const std::vector<HashFormat>& formats,
                                   const std::filesystem::path& name, std::span<char> buffer,
                                   std::uint64_t size) {
  return hash_descriptor(fd, formats, name, buffer, size);
}

std::vector<Digest> hash_open_file(int fd, const std::vector<HashFormat>& formats,
                                   const std::filesystem::path& name, std::span<char> buffer,
                                   std::uint64_t size, const std::stop_token& stop) {
  return hash_descriptor(fd, formats, name, buffer, size, stop);
}

std::vector<Digest> hash_file(const std::filesystem::path& file,
                              const std::vector<HashFormat>& formats) {
  // Closes the file on return and also when the hashing throws.
  const ReadOnlyFile input(file);
  return hash_open_file(input.fd(), formats, file);
}

std::vector<Digest> hash_file(const std::filesystem::path& file,
                              const std::vector<HashFormat>& formats, std::span<char> buffer) {
  const ReadOnlyFile input(file);
  return hash_open_file(input.fd(), formats, file, buffer);
}

}  // namespace sorvane::mhl
