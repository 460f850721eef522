/*
 * Moves whole blocks at explicit offsets with pread and pwrite, looping over short transfers and
 * leaving the descriptor's own file position alone.
 */
#include "fileops/exact_io.hpp"

#include <unistd.h>

#include <cerrno>

#include "fileops/sys_error.hpp"

namespace sorvane::detail {

void read_exactly(int fd, char* data, std::size_t length, std::uint64_t offset,
                  const std::filesystem::path& name) {
  while (length > 0) {
    const ssize_t got =
        retry_on_eintr([&] { return ::pread(fd, data, length, static_cast<off_t>(offset)); });
    if (got < 0) throw_errno(errno, "cannot read", name);
    // End of file sets no errno, so the error number is supplied here.
    if (got == 0) throw_errno(EIO, "ended early while being read", name);
    // Getting 4 of 10 bytes at offset 100 leaves 6 to read at 104.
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
    // Bytes written by earlier rounds stay in the file.
    if (written < 0) throw_errno(errno, "cannot write", name);
    data += written;
    length -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
}

}  // namespace sorvane::detail
