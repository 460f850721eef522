#include "fileops/file_data_copy.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fileops/checked_data_copy.hpp"
#include "fileops/file_clone.hpp"
#include "fileops/linux_calls.hpp"
#include "fileops/shared_extent_copy.hpp"
#include "fileops/sparse_copy.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane::detail {
namespace {

// Large enough for full disk speed, small enough that a stop request is seen,
// and progress reported, several times a second.
constexpr std::size_t kRangeChunk = std::size_t{16} << 20;
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

struct CopyEnds {
  int from_fd;
  int to_fd;
  std::uint64_t size;
  const std::filesystem::path& from;
  const std::filesystem::path& to;
  const std::stop_token& stop;
  const CopyProgress& progress;

  void check_stop() const {
    if (stop.stop_requested()) throw_cancelled("copy cancelled", to);
  }
  void report(std::uint64_t done) const {
    if (progress) progress(done);
  }
};

bool is_range_unsupported(int err) {
  return err == EXDEV || err == ENOSYS || err == EINVAL || err == EOPNOTSUPP;
}

// Returns false when copy_file_range cannot serve these two files, or reports
// the end before the expected size (as some file systems do for data they
// cannot copy this way); the file offsets then stand after what was copied so
// far, and plain reads go on from there.
bool copy_in_range_chunks(const CopyEnds& ends) {
  for (std::uint64_t done = 0; done < ends.size;) {
    ends.check_stop();
    const ssize_t copied = retry_on_eintr(
        [&] { return linux_calls::copy_range(ends.from_fd, ends.to_fd, kRangeChunk); });
    if (copied == 0) return false;
    if (copied < 0) {
      if (is_range_unsupported(errno)) return false;
      throw_errno(errno, "cannot copy", ends.from, ends.to);
    }
    done += static_cast<std::uint64_t>(copied);
    ends.report(done);
  }
  return true;
}

void write_all(const CopyEnds& ends, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = retry_on_eintr([&] { return ::write(ends.to_fd, data, size); });
    if (written < 0) throw_errno(errno, "cannot write", ends.to);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Goes on from the file offsets where an earlier way of copying stopped.
void copy_with_buffer(const CopyEnds& ends) {
  const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  std::uint64_t done =
      static_cast<std::uint64_t>(std::max<off_t>(0, ::lseek(ends.to_fd, 0, SEEK_CUR)));
  for (;;) {
    ends.check_stop();
    const ssize_t got =
        retry_on_eintr([&] { return ::read(ends.from_fd, buffer.get(), kBufferSize); });
    if (got == 0) return;
    if (got < 0) throw_errno(errno, "cannot read", ends.from);
    write_all(ends, buffer.get(), static_cast<std::size_t>(got));
    done += static_cast<std::uint64_t>(got);
    ends.report(done);
  }
}

}  // namespace

bool copy_file_data(int from_fd, int to_fd, std::uint64_t size, bool with_holes, dev_t from_device,
                    const std::filesystem::path& from, const std::filesystem::path& to,
                    std::stop_token stop, const CopyProgress& progress, ContentCheck* check) {
  const CopyEnds ends{from_fd, to_fd, size, from, to, stop, progress};
  ends.check_stop();
  if (check != nullptr) {
    if (copy_sharing_extents({from_fd, to_fd, size, from_device, from, to}, stop, progress,
                             *check)) {
      return true;
    }
    if (with_holes && copy_sparse_data(from_fd, to_fd, size, from, to, stop, progress, check)) {
      return false;
    }
    copy_data_checked(from_fd, to_fd, size, from, to, stop, progress, *check);
    return false;
  }
  if (clone_whole_file(from_fd, to_fd, from_device)) {
    ends.report(size);
    return true;
  }
  if (with_holes && copy_sparse_data(from_fd, to_fd, size, from, to, stop, progress)) return false;
  if (!copy_in_range_chunks(ends)) copy_with_buffer(ends);
  return false;
}

}  // namespace sorvane::detail
