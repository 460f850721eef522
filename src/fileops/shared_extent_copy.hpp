#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <stop_token>

#include "fileops/checked_data_copy.hpp"
#include "fileops/content_check.hpp"
#include "fileops/file_ops.hpp"

namespace sorvane::detail {

// The two ends of a checked copy that may share extents: the freshly opened
// source of size bytes (its st_dev from_device) and the empty copy. from and to
// label errors.
struct SharedExtentEnds {
  int from_fd;
  int to_fd;
  std::uint64_t size;
  dev_t from_device;
  const std::filesystem::path& from;
  const std::filesystem::path& to;
};

// A checked copy where the file system can share extents between the source and
// the copy's folder (the same file system, one that clones): the copy is made a
// clone of the source, then the source is read once, from offset 0 to size (holes
// read as zeros), and every byte fed to check, as a checked copy feeds it. That
// digest is the copy's: the clone holds the source's own blocks, no byte of it
// passed through this process, so there is nothing to read back. The caller's
// check that the source did not change while it was read still applies (a change
// between the clone and the read would give a digest that is not the copy's).
// Returns false, having written nothing and fed nothing, where no clone can be
// made: the caller copies the bytes instead. A stop request is honoured between
// chunks of the read; progress hears the bytes hashed. A source that ends before
// size fails (EIO).
// also_written: copies on other drives (mirrors), each a whole copy, written from
// that same read as copy_data_checked writes them (progress then hears the bytes
// they hold).
bool copy_sharing_extents(const SharedExtentEnds& ends, std::stop_token stop,
                          const CopyProgress& progress, ContentCheck& check,
                          std::span<const CopyTarget> also_written = {});

}  // namespace sorvane::detail
