/*
 * Adds up the bytes a batch will take on a target file system and refuses the batch when they do
 * not fit. Both measuring functions take one statvfs reading of the target, which supplies the
 * allocation unit and the free bytes alike, and reserve nothing, so the answer holds for that
 * moment only. require_batch_room logs the two figures, then throws JobRefused with the same
 * BatchRoom inside. A folder whose status cannot be read throws a filesystem_error with the errno
 * value instead of passing for a full one.
 */
#include "folders/batch_room.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "core/logger.hpp"

namespace sorvane {
namespace {

// Logs and the history: a few hundred bytes per file, and the files' folder
// entries.
constexpr std::uint64_t MARGIN_BASE = std::uint64_t{1} << 20;
constexpr std::uint64_t MARGIN_PER_FILE = 2048;

// Rounds up in whole units: with a unit of 4096, 1 byte gives (1 + 4095) / 4096 * 4096 = 4096,
// while 0 and 4096 stay as they are. A unit of 0 would divide by zero, so the size is then taken
// unrounded.
std::uint64_t rounded_up(std::uint64_t bytes, std::uint64_t unit) {
  return unit == 0 ? bytes : (bytes + unit - 1) / unit * unit;
}

struct statvfs file_system_of(const std::filesystem::path& folder) {
  struct statvfs status {};
  if (::statvfs(folder.c_str(), &status) != 0) {
    throw std::filesystem::filesystem_error("cannot read the free space of", folder,
                                            std::error_code(errno, std::generic_category()));
  }
  return status;
}

// statvfs counts its blocks in units of f_frsize; f_bsize stands in only when that field is 0.
std::uint64_t unit_of(const struct statvfs& target) {
  return target.f_frsize != 0 ? target.f_frsize : target.f_bsize;
}

// A file that cannot be read now (size 0) fails on its own later; it needs no room.
std::uint64_t copies_need(std::span<const std::uint64_t> sizes, std::uint64_t unit) {
  std::uint64_t needed = 0;
  for (const std::uint64_t size : sizes) needed += rounded_up(size, unit);
  return needed;
}

// Root may write into the blocks kept back for it.
std::uint64_t free_bytes(const struct statvfs& target) {
  const auto blocks = ::geteuid() == 0 ? target.f_bfree : target.f_bavail;
  return static_cast<std::uint64_t>(blocks) * unit_of(target);
}

dev_t device_of(const std::filesystem::path& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    throw std::filesystem::filesystem_error("cannot read the status of", folder,
                                            std::error_code(errno, std::generic_category()));
  }
  return status.st_dev;
}

}  // namespace

namespace detail {

BatchRoom measure_batch_room(const FileList& files, std::span<const std::uint64_t> sizes,
                             const std::filesystem::path& ingest_dir,
                             const std::filesystem::path& processed_dir) {
  const struct statvfs target = file_system_of(processed_dir);
  const std::uint64_t unit = unit_of(target);
  BatchRoom room;
  room.needed = copies_need(sizes, unit);
  if (device_of(ingest_dir) != device_of(processed_dir)) {
    for (const std::filesystem::path& file : files) {
      // A link is moved as the link itself.
      struct stat own {};
      // The sizes passed in follow links, so the backup's share is measured anew with lstat;
      // anything but a regular file adds nothing.
      if (::lstat(file.c_str(), &own) == 0 && S_ISREG(own.st_mode)) {
        room.needed += rounded_up(static_cast<std::uint64_t>(own.st_size), unit);
      }
    }
  }
  // For 100 files the margin is 1048576 + 2048 * 100 = 1253376 bytes.
  room.needed += MARGIN_BASE + MARGIN_PER_FILE * files.size();
  room.free = free_bytes(target);
  return room;
}

BatchRoom measure_mirror_room(std::span<const std::uint64_t> sizes, std::size_t files,
                              const std::filesystem::path& mirror) {
  const struct statvfs target = file_system_of(mirror);
  BatchRoom room;
  room.needed = copies_need(sizes, unit_of(target)) + MARGIN_BASE + MARGIN_PER_FILE * files;
  room.free = free_bytes(target);
  return room;
}

void require_batch_room(const JobPaths& paths, const FileList& files,
                        std::span<const std::uint64_t> sizes) {
  const BatchRoom room = measure_batch_room(files, sizes, paths.ingest_dir, paths.processed_dir);
  if (room.fits()) return;
  log("WARNING", "folders_module",
      "JOB_REFUSED reason=not_enough_room needed_bytes=" + std::to_string(room.needed) +
          " free_bytes=" + std::to_string(room.free) + " files=" + std::to_string(files.size()),
      paths.runtime_root);
  throw JobRefused(NotEnoughRoom{room});
}

}  // namespace detail
}  // namespace sorvane
