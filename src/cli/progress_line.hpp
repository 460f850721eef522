#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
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

// "3/40 files  12.0 MiB/200.0 MiB  85.3 MiB/s  0:02 left  A001.MOV", the name
// made safe for the terminal and shortened. The speed is the average since the
// start.
std::string render_progress_line(const ProgressSnapshot& snapshot);

// "writing report  12/40 files": the job has filed its files and reads them for
// its report.
std::string render_report_line(std::size_t files_read, std::size_t files_total);

// True when stdout and stderr are both terminals: only then is a progress line
// drawn, so nothing of the sort reaches a file or a pipe that collects either.
bool progress_line_wanted();

// Where a progress line's byte counts come from: the task's own byte reports
// (bytes()), or, for a task that reports files only, the sizes of its files (one
// stat of each up front), counted as each file is done.
enum class ByteSource { reports, file_sizes };

// The live progress line of a long task (a job, a verification): files, bytes,
// speed and time left, redrawn in place on a terminal at most ten times a second,
// and at the first and last file. Fed by the task's progress callbacks; a line
// made with the default constructor draws nothing, so callers feed it either way.
// Writes never throw and never stop the task.
class ProgressLine {
 public:
  ProgressLine() = default;
  // files: the task's files in the order it reports them, to name the file in
  // hand (may be empty); a file reported beyond the list has no name and, with
  // ByteSource::file_sizes, no size.
  ProgressLine(int fd, const std::vector<std::filesystem::path>& files, ByteSource source);

  // On stderr when progress_line_wanted(); otherwise a line that draws nothing.
  static ProgressLine on_terminal(const std::vector<std::filesystem::path>& files,
                                  ByteSource source);

  void files(std::size_t done, std::size_t total) noexcept;
  // The same for a task that names the file in hand itself (a path: its last name
  // is shown), rather than through the list given to the constructor.
  void files(std::size_t done, std::size_t total, std::string_view in_hand) noexcept;
  void bytes(std::uint64_t done, std::uint64_t total) noexcept;
  // The job's last step: its report, read file by file.
  void writing_report(std::size_t files_read, std::size_t files_total) noexcept;
  void finish() noexcept;  // ends the line so that later output starts clean

 private:
  using Clock = std::chrono::steady_clock;

  void draw(bool now) noexcept;

  int fd_ = -1;
  std::vector<std::string> names_;
  std::vector<std::uint64_t> bytes_before_;  // with file sizes: sizes of files [0, i)
  ProgressSnapshot state_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_draw_{};
  bool drawn_ = false;
};

}  // namespace sorvane::cli
