#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <stop_token>

#include "fileops/content_check.hpp"
#include "fileops/file_ops.hpp"

namespace sorvane::detail {

// Copies the whole content of from_fd, freshly opened, into the empty to_fd:
// a block-sharing clone where the file system offers one, otherwise (for a
// file with holes) its data regions alone, otherwise copy_file_range in chunks,
// otherwise a read/write loop with a fixed buffer.
// A stop request is honoured between chunks. size is the source's size when it
// was opened: the kernel copy ends there instead of asking once more for the end
// of the file. from_device is the source's st_dev: a file system found unable to
// clone is not asked again. with_holes: the source has fewer blocks than its
// size needs. progress hears the bytes copied after every chunk.
// With a check, the copy is still a clone where the file system offers one, and
// the source is then read once to feed the check (copy_sharing_extents);
// elsewhere the bytes pass through this process (no kernel copy) and are fed to
// it as they are read; holes stay holes and count as zeros.
// Returns whether the copy shares the source's extents (a clone): a checked one
// then has nothing of its own to read back. Errors name from and to.
bool copy_file_data(int from_fd, int to_fd, std::uint64_t size, bool with_holes, dev_t from_device,
                    const std::filesystem::path& from, const std::filesystem::path& to,
                    std::stop_token stop, const CopyProgress& progress,
                    ContentCheck* check = nullptr);

}  // namespace sorvane::detail
