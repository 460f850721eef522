#include "mhl/file_hash.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "mhl/hasher.hpp"

namespace sorvane::mhl {
namespace {

constexpr std::size_t READ_BUFFER_SIZE = 1 << 20;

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

}  // namespace

std::vector<Digest> hash_file(const std::filesystem::path& file,
                              const std::vector<HashFormat>& formats) {
  std::vector<Hasher> hashers;
  hashers.reserve(formats.size());
  for (const HashFormat format : formats) hashers.emplace_back(format);

  const ReadOnlyFile input(file);
  // Only a hint: a file system that ignores it still gives the right bytes.
  (void)::posix_fadvise(input.fd(), 0, 0, POSIX_FADV_DONTNEED);
  (void)::posix_fadvise(input.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);

  std::vector<char> buffer(READ_BUFFER_SIZE);
  for (;;) {
    const ssize_t got = ::read(input.fd(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::system_error(errno, std::generic_category(), "read " + file.string());
    if (got == 0) break;
    for (Hasher& hasher : hashers) hasher.update(buffer.data(), static_cast<std::size_t>(got));
  }
  std::vector<Digest> digests;
  digests.reserve(hashers.size());
  for (Hasher& hasher : hashers) digests.push_back(hasher.digest());
  return digests;
}

}  // namespace sorvane::mhl
