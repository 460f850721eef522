#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace sorvane {

// The progress of a running task (a job or a check) as its worker last reported it. The worker
// overwrites it at every report; the UI thread reads it at its own steady pace.
// So a batch of many small files costs the window a few reads a second, however
// fast the files go, instead of one queued call per file.
class LatestProgress {
 public:
  struct State {
    std::size_t files_done = 0;
    std::size_t files_total = 0;  // 0: known to the window from the scan (a job)
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
    // Once the files are filed: the report's files read, and of how many.
    bool writing_report = false;
    std::size_t report_read = 0;
    std::size_t report_total = 0;
  };

  void set_files(std::size_t done) {
    const std::lock_guard lock(mutex_);
    state_.files_done = done;
  }

  void set_files(std::size_t done, std::size_t total) {
    const std::lock_guard lock(mutex_);
    state_.files_done = done;
    state_.files_total = total;
  }

  void set_bytes(std::uint64_t done, std::uint64_t total) {
    const std::lock_guard lock(mutex_);
    state_.bytes_done = done;
    state_.bytes_total = total;
  }

  void set_report(std::size_t read, std::size_t total) {
    const std::lock_guard lock(mutex_);
    state_.writing_report = true;
    state_.report_read = read;
    state_.report_total = total;
  }

  State read() const {
    const std::lock_guard lock(mutex_);
    return state_;
  }

  void reset() {
    const std::lock_guard lock(mutex_);
    state_ = {};
  }

 private:
  mutable std::mutex mutex_;
  State state_;
};

}  // namespace sorvane
