/*
 * Copies a file region by region so that its holes are not written out. copy_sparse_data() walks
 * the source with SEEK_DATA and SEEK_HOLE and hands each data region to copy_region(), which cuts
 * it into chunks. A chunk goes through copy_file_range while that works and no check is wanted,
 * otherwise through copy_with_buffer(). SparseEnds carries the two files and the kernel_copy
 * switch through the whole walk, so one refusal settles the method for the regions that follow.
 */
#include "fileops/sparse_copy.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>

#include "fileops/checked_data_copy.hpp"
#include "fileops/copy_buffer.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane::detail {
namespace {

// 16 MiB, the longest stretch between two looks at the stop token: a region of 40 MiB is copied as
// 16, 16 and 8.
constexpr std::uint64_t kChunk = std::uint64_t{16} << 20;

struct SparseEnds {
  int from_fd;
  int to_fd;
  const std::filesystem::path& from;
  const std::filesystem::path& to;
  const std::stop_token& stop;
  const CopyProgress& progress;
  ContentCheck* check;
  bool kernel_copy = true;  // false once copy_file_range refused these files
};

// These errors say that the call does not fit this pair of files, so plain reads and writes may
// still work. Others, such as ENOSPC or EIO, are thrown.
bool is_range_unsupported(int err) {
  return err == EXDEV || err == ENOSYS || err == EINVAL || err == EOPNOTSUPP;
}

// Copies [offset, offset + length) with pread/pwrite, feeding the check.
void copy_with_buffer(const SparseEnds& ends, off_t offset, std::uint64_t length) {
  const std::span<char> buffer = copy_buffer();
  while (length > 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
    const ssize_t got =
        retry_on_eintr([&] { return ::pread(ends.from_fd, buffer.data(), want, offset); });
    if (got < 0) throw_errno(errno, "cannot read", ends.from);
    // The source became shorter than the size being copied. Without the throw, length would stay
    // above zero and the loop would not end.
    if (got == 0) throw_errno(EIO, "ended early while being copied", ends.from, ends.to);
    if (ends.check != nullptr) {
      ends.check->update(buffer.data(), static_cast<std::size_t>(got));
      ends.check->about_to_write(buffer.first(static_cast<std::size_t>(got)),
                                 static_cast<std::uint64_t>(offset));
    }
    // pwrite may take less than it was given: if 4096 of 65536 bytes were written, the next call
    // starts 4096 further on in both the buffer and the file.
    for (ssize_t done = 0; done < got;) {
      const ssize_t written = retry_on_eintr([&] {
        return ::pwrite(ends.to_fd, buffer.data() + done, static_cast<std::size_t>(got - done),
                        offset + done);
      });
      if (written < 0) throw_errno(errno, "cannot write", ends.to);
      done += written;
    }
    offset += got;
    length -= static_cast<std::uint64_t>(got);
  }
}

// Copies one data region in chunks, honouring a stop between them.
void copy_region(SparseEnds& ends, off_t offset, off_t end) {
  while (offset < end) {
    if (ends.stop.stop_requested()) throw_cancelled("copy cancelled", ends.to);
    const std::uint64_t length =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(end - offset), kChunk);
    // A check has to see the bytes, and copy_file_range never brings them into this process.
    if (ends.kernel_copy && ends.check == nullptr) {
      loff_t in = offset;
      loff_t out = offset;
      const ssize_t copied = retry_on_eintr(
          [&] { return ::copy_file_range(ends.from_fd, &in, ends.to_fd, &out, length, 0); });
      if (copied > 0) {
        offset += copied;
        if (ends.progress) ends.progress(static_cast<std::uint64_t>(offset));
        continue;
      }
      if (copied < 0 && !is_range_unsupported(errno)) {
        throw_errno(errno, "cannot copy", ends.from, ends.to);
      }
      // Reached after a refusal and also when the call copied 0 bytes. In the second case the
      // buffered copy below finds out whether the source really ended.
      ends.kernel_copy = false;
    }
    copy_with_buffer(ends, offset, length);
    offset += static_cast<off_t>(length);
    if (ends.progress) ends.progress(static_cast<std::uint64_t>(offset));
  }
}

}  // namespace

bool copy_sparse_data(int from_fd, int to_fd, std::uint64_t size, const std::filesystem::path& from,
                      const std::filesystem::path& to, std::stop_token stop,
                      const CopyProgress& progress, ContentCheck* check) {
  const auto end = static_cast<off_t>(size);
  SparseEnds ends{from_fd, to_fd, from, to, stop, progress, check};
  off_t offset = 0;
  while (offset < end) {
    const off_t data = ::lseek(from_fd, offset, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left
      // Falling back to another way of copying is possible only here, while to_fd is still empty;
      // the same error after a copied region is thrown.
      if (offset == 0 && (errno == EINVAL || errno == EOPNOTSUPP)) return false;
      throw_errno(errno, "cannot find the data of", from);
    }
    // The file may have grown since size was taken; data from there on is not part of this copy.
    if (data >= end) break;
    off_t hole = ::lseek(from_fd, data, SEEK_HOLE);
    if (hole < 0) throw_errno(errno, "cannot find the holes of", from);
    hole = std::min(hole, end);
    // With size 100 KiB and data only from 8 to 12 KiB, the check gets 8 KiB of zeros here, 4 KiB
    // of data, then 88 KiB of zeros after the loop.
    if (check != nullptr) feed_zeros(*check, static_cast<std::uint64_t>(data - offset));
    copy_region(ends, data, hole);
    offset = hole;
  }
  if (check != nullptr && offset < end)
    feed_zeros(*check, static_cast<std::uint64_t>(end - offset));
  // Gives the copy its trailing hole; for a file that is one single hole this is the only step
  // that sets the size.
  if (::ftruncate(to_fd, end) != 0) throw_errno(errno, "cannot set the size of", to);
  if (progress) progress(size);
  return true;
}

}  // namespace sorvane::detail
