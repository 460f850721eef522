#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <vector>

#include "mhl/digest.hpp"
#include "mhl/hash_format.hpp"

namespace sorvane::mhl {

// Reads a file once from the disk and returns its digest in each of the given
// formats, in that order. Pages of the file already in the cache are dropped first
// (POSIX_FADV_DONTNEED), so a check reads what the disk holds rather than what a
// copy left in memory. Throws std::system_error naming the file when it cannot be
// opened or read.
std::vector<Digest> hash_file(const std::filesystem::path& file,
                              const std::vector<HashFormat>& formats);

// The same, reading through the caller's buffer: a caller that hashes file after
// file keeps one, rather than one allocated for each file.
std::vector<Digest> hash_file(const std::filesystem::path& file,
                              const std::vector<HashFormat>& formats, std::span<char> buffer);

// The same for a file already open for reading (an unnamed temporary copy, say):
// reads it from offset 0 to its end with pread, leaving the descriptor's offset
// alone. name only labels errors.
std::vector<Digest> hash_open_file(int fd, const std::vector<HashFormat>& formats,
                                   const std::filesystem::path& name);
std::vector<Digest> hash_open_file(int fd, const std::vector<HashFormat>& formats,
                                   const std::filesystem::path& name, std::span<char> buffer);

// The same for a file whose size fstat has just given, which spares a small file
// two system calls: one that fits the buffer gets no read-ahead hint, and a read
// that comes back short once that size is reached ends the file (rather than one
// more read that finds nothing). A file that has grown since is still read to its
// end, one that has shrunk to its new end.
std::vector<Digest> hash_open_file(int fd, const std::vector<HashFormat>& formats,
                                   const std::filesystem::path& name, std::span<char> buffer,
                                   std::uint64_t size);

// Thrown by the reading below when its stop is requested: the file was not read to
// its end, so it has no digest.
class ReadStopped : public std::runtime_error {
 public:
  ReadStopped() : std::runtime_error("the reading was stopped") {}
};

// The same, looking at stop before each read: a stop requested while a large
// file is read ends its reading within one buffer, with ReadStopped.
std::vector<Digest> hash_open_file(int fd, const std::vector<HashFormat>& formats,
                                   const std::filesystem::path& name, std::span<char> buffer,
                                   std::uint64_t size, const std::stop_token& stop);

}  // namespace sorvane::mhl
