#pragma once

#include <sys/types.h>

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
// number). One statx per file system per check: little beside a file's writes.
class DriveWatch {
 public:
  // Folders on one file system are watched through the first of them.
  explicit DriveWatch(const std::vector<std::filesystem::path>& folders);

  // Throws DriveGone when a folder no longer lies on the file system it did.
  void require_present() const;

 private:
  struct Watched {
    std::filesystem::path folder;
    std::filesystem::path mount_point;  // empty when the mount table did not list it
    detail::linux_calls::MountOfPath mount;
    std::string drive;  // "<source> mounted at <mount point>"
  };
  std::vector<Watched> watched_;
};

}  // namespace sorvane
