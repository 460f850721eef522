#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "fileops/linux_calls.hpp"

namespace sorvane {

// A drive a job was using is gone: a folder of the job is no longer on the file
// system it was on when the job started (the drive was pulled and its mount
// taken away, a share dropped and left its bare mount point, another file
// system was mounted there). what() names the drive, not a path on it.
class DriveGone : public std::runtime_error {
 public:
  explicit DriveGone(const std::string& drive);
  const std::string& drive() const { return drive_; }

 private:
  std::string drive_;
};

// The file systems a job's folders lie on, taken once at the job's start, so
// that a job never writes onto whatever took a drive's place. The device and
// the mount's id tell (a drive mounted again may be given its old device
// number). One statx per file system per look, and a look at most every
// LOOK_EVERY: a job asks before each file's copy, move and log line, and on a
// batch of small files the looks would cost more than the files' own calls. A
// drive pulled between two looks is the same as one pulled between a look and
// the write after it: its writes fail (a FUSE drive whose driver is gone, a file
// kept open on the drive taken away), and the next look ends the job.
class DriveWatch {
 public:
  static constexpr std::chrono::milliseconds LOOK_EVERY{2};

  // Folders on one file system are watched through the first of them.
  explicit DriveWatch(const std::vector<std::filesystem::path>& folders);

  // Watches one more folder (before the threads that ask start). Throws naming
  // the folder when its status cannot be read.
  void watch(const std::filesystem::path& folder);

  // Throws DriveGone when a folder no longer lies on the file system it did.
  // Any thread may ask.
  void require_present() const;

 private:
  struct Watched {
    std::filesystem::path folder;
    std::filesystem::path mount_point;  // empty when the mount table did not list it
    detail::linux_calls::MountOfPath mount;
    std::string drive;  // "<source> mounted at <mount point>"
  };
  std::vector<Watched> watched_;
  // When the last look found every drive there (steady clock, nanoseconds).
  mutable std::atomic<std::int64_t> last_look_{0};
};

}  // namespace sorvane
