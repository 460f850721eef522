/*
 * Checks one recorded file of a project on the disk and puts the outcome in a FileReading: present
 * or not, its size and time, its digests, or why they could not be had. Type, size and bytes all
 * come from one open descriptor, so they describe the same file even if the path is replaced
 * meanwhile. A stop or a read error from the hashing is caught and recorded.
 */
#include "mhl/file_reading.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "fileops/unique_fd.hpp"
#include "mhl/file_hash.hpp"

namespace sorvane::mhl {
namespace {

// lstat does not follow a link, so a link to a regular file counts as absent, in line with
// O_NOFOLLOW below.
bool is_present(const std::filesystem::path& file) {
  struct stat info {};
  return ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string failure(int cause, const std::string& what) {
  return std::system_error(cause, std::generic_category(), what).what();
}

// The formats a file is read in: those it is recorded with, then those the
// folder hashes need.
std::vector<HashFormat> formats_to_read(const RecordedFile& file,
                                        const std::vector<HashFormat>& folder_formats) {
  std::vector<HashFormat> formats;
  for (const HashValue& value : file.hashes) formats.push_back(value.format);
  for (const HashFormat format : folder_formats) {
    // Recorded formats A and B with folder formats B and C give A, B, C: a shared format is not
    // hashed again for the folders.
    if (std::ranges::find(formats, format) == formats.end()) formats.push_back(format);
  }
  return formats;
}

}  // namespace

FileReading read_recorded_file(const std::filesystem::path& project, RecordedFile file,
                               const std::vector<HashFormat>& folder_formats,
                               std::span<char> buffer, const std::stop_token& stop) {
  FileReading reading;
  reading.file = std::move(file);
  const std::filesystem::path on_disk = project / reading.file.path;
  // Without a recorded hash there is nothing to compare, so the file is not opened, even when
  // folder_formats is not empty.
  if (reading.file.hashes.empty()) {
    reading.present = is_present(on_disk);
    return reading;
  }
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the type check
  // after fstat then turns it away.
  const detail::UniqueFd input(
      ::open(on_disk.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!input) {
    // Nothing there, or a link: missing. A file there that cannot be opened: failed.
    const int cause = errno;
    // The cause is saved before this call because its lstat may overwrite errno.
    reading.present = is_present(on_disk);
    if (reading.present) reading.error = failure(cause, "open " + on_disk.string());
    return reading;
  }
  struct stat info {};
  if (::fstat(input.get(), &info) != 0) {
    reading.present = true;
    reading.error = failure(errno, "stat " + on_disk.string());
    return reading;
  }
  reading.present = S_ISREG(info.st_mode);
  // A folder or a device may open without trouble, but counts as absent, with no error.
  if (!reading.present) return reading;
  reading.formats = formats_to_read(reading.file, folder_formats);
  reading.size = static_cast<std::uint64_t>(info.st_size);
  reading.modification_time = info.st_mtim.tv_sec;
  try {
    // The digests come in the order of reading.formats. If this throws, they are not assigned,
    // though formats, size and time are already set.
    reading.digests =
        hash_open_file(input.get(), reading.formats, on_disk, buffer, reading.size, stop);
  } catch (const ReadStopped&) {
    reading.stopped = true;
  } catch (const std::system_error& error) {
    reading.error = error.what();
  }
  return reading;
}

}  // namespace sorvane::mhl
