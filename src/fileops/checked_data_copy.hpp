#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stop_token>

#include "fileops/content_check.hpp"
#include "fileops/file_ops.hpp"

namespace sorvane::detail {

// Copies the first size bytes of from_fd into the empty to_fd in chunks of
// 128 KiB, feeding check each chunk before it is written (one read of the source
// serves both). A copy of more than 8 MiB writes on a thread of its own while the
// next chunks are read (CopyWriter). A stop request is honoured between chunks;
// progress hears the bytes written, growing, and at last size. A source that ends
// before size fails (EIO); a write that fails fails the copy with its cause.
void copy_data_checked(int from_fd, int to_fd, std::uint64_t size,
                       const std::filesystem::path& from, const std::filesystem::path& to,
                       std::stop_token stop, const CopyProgress& progress, ContentCheck& check);

// One file a copy writes, and the path that names it in errors.
struct CopyTarget {
  int fd;
  const std::filesystem::path& name;
};

// The same into several empty files from one read of from_fd: each chunk is
// read and fed to check once, then written to every target (a large copy writes
// each on a thread of its own). A write that fails fails the copy, naming its
// target; progress hears the bytes every target holds.
void copy_data_checked(int from_fd, std::span<const CopyTarget> targets, std::uint64_t size,
                       const std::filesystem::path& from, std::stop_token stop,
                       const CopyProgress& progress, ContentCheck& check);

// Reads fd from offset 0 to size (its holes read as zeros) and feeds check. The
// read goes through the page cache: it sees what the write path made of the bytes,
// not yet what the disk will hold (that is for a later verification, once the job
// has flushed). name labels errors.
void read_back(int fd, std::uint64_t size, const std::filesystem::path& name, ContentCheck& check);

// Feeds length zero bytes to check: a hole, as a reader of the file sees it.
void feed_zeros(ContentCheck& check, std::uint64_t length);

}  // namespace sorvane::detail
