#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <stop_token>

#include "fileops/content_check.hpp"
#include "fileops/file_ops.hpp"

namespace sorvane::detail {

// Whether a file has fewer blocks than its size needs: only then is it worth
// looking for holes. Dense files keep the faster whole-file copies.
inline bool has_holes(const struct stat& status) {
  return static_cast<std::uint64_t>(status.st_blocks) * 512 <
         static_cast<std::uint64_t>(status.st_size);
}

// Copies the data regions of from_fd (found with SEEK_DATA and SEEK_HOLE) into
// the empty to_fd at the same offsets and sets its size, so that holes stay
// holes. progress hears the offset reached, ending at size. Returns false,
// having written nothing, when the file system cannot tell where data lies.
// With a check, the data passes through the copy buffer and is fed to it, the
// holes as their zeros, in file order.
bool copy_sparse_data(int from_fd, int to_fd, std::uint64_t size, const std::filesystem::path& from,
                      const std::filesystem::path& to, std::stop_token stop,
                      const CopyProgress& progress, ContentCheck* check = nullptr);

}  // namespace sorvane::detail
