#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sorvane::cli {

// What one redraw of the live progress line shows.
struct ProgressSnapshot {
  std::size_t files_done = 0;
  std::size_t files_total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
  double elapsed_seconds = 0;
  std::string current_name;  // the file in hand, raw bytes
};

std::string format_bytes(std::uint64_t bytes);  // "512 B", "4.0 KiB", "1.5 GiB"
std::string format_duration(double seconds);    // "0:07", "12:05", "1:02:03"

// "3/40 files  12.0 MiB/200.0 MiB  85.3 MiB/s  0:02 left  A001.MOV", the name
// made safe for the terminal and shortened.
std::string render_progress_line(const ProgressSnapshot& snapshot);

// "writing report  12/40 files": the job has filed its files and reads them for
// its report.
std::string render_report_line(std::size_t files_read, std::size_t files_total);

// Draws the progress line of a running job on a terminal, fed by the job's progress
// callback. Sizes come from one stat of each scanned file up front; a file the job
// finds beyond that list counts as empty. Writes never throw.
class TerminalProgress {
 public:
  TerminalProgress(const std::vector<std::filesystem::path>& files, int fd);

  void report(std::size_t current, std::size_t total) noexcept;
  void report_writing(std::size_t files_read, std::size_t files_total) noexcept;
  void finish() noexcept;  // ends the line so that later output starts clean

 private:
  using Clock = std::chrono::steady_clock;

  void draw(const ProgressSnapshot& snapshot) noexcept;

  std::vector<std::string> names_;
  std::vector<std::uint64_t> bytes_before_;  // bytes_before_[i]: sizes of files [0, i)
  int fd_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_draw_{};
  bool drawn_ = false;
};

}  // namespace sorvane::cli
