/*
 * Clones a file, then reads the source through once, because a clone passes no bytes through the
 * program for the check to digest.
 */
#include "fileops/shared_extent_copy.hpp"

#include <algorithm>
#include <span>

#include "fileops/copy_buffer.hpp"
#include "fileops/exact_io.hpp"
#include "fileops/file_clone.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane::detail {

// Returns false only when the clone did not happen, with check and progress still untouched.
bool copy_sharing_extents(const SharedExtentEnds& ends, std::stop_token stop,
                          const CopyProgress& progress, ContentCheck& check,
                          std::span<const CopyTarget> also_written) {
  if (!clone_whole_file(ends.from_fd, ends.to_fd, ends.from_device)) return false;
  // This one read feeds the other targets and the check together; running the loop below as well
  // would feed the check twice.
  if (!also_written.empty()) {
    copy_data_checked(ends.from_fd, also_written, ends.size, ends.from, stop, progress, check);
    return true;
  }
  const std::span<char> buffer = copy_buffer();
  for (std::uint64_t done = 0; done < ends.size;) {
    if (stop.stop_requested()) throw_cancelled("copy cancelled", ends.to);
    // The last piece may be shorter: 10 bytes left with a 4-byte buffer give 4, 4, 2.
    const auto length =
        static_cast<std::size_t>(std::min<std::uint64_t>(ends.size - done, buffer.size()));
    read_exactly(ends.from_fd, buffer.data(), length, done, ends.from);
    check.update(buffer.data(), length);
    done += length;
    if (progress) progress(done);
  }
  // An empty file never enters the loop, so its progress is reported here.
  if (ends.size == 0 && progress) progress(0);
  return true;
}

}  // namespace sorvane::detail
