#pragma once

#include <filesystem>

#include "fileops/unique_fd.hpp"

namespace sorvane::detail {

// The lock that lets one job at a time file from a runtime tree: an advisory
// flock on system/job.lock, held from construction to destruction and released
// by the kernel if the process dies. The holder's pid is written into the file
// for the message of a refused job. Each instance opens the file itself, so a
// second job in another thread of the same process is refused as well.
class JobLock {
 public:
  // Takes the lock or throws JobRefused with AnotherJobRunning, naming the
  // holder's pid.
  explicit JobLock(const std::filesystem::path& system_dir);

  static std::filesystem::path file_in(const std::filesystem::path& system_dir) {
    return system_dir / "job.lock";
  }

 private:
  UniqueFd fd_;
};

}  // namespace sorvane::detail
