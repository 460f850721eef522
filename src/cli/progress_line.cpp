/*
 * Keeps a single progress line up to date by rewriting it in place on a file descriptor. files and
 * bytes record the latest counts in state_, and draw renders a copy of it, holding back redraws
 * that follow too closely. A files call with done at 0 starts the clock behind the rate and the
 * time left, so it belongs at the start of a job. finish ends the line, and a negative descriptor
 * turns the updates off.
 */
#include "cli/progress_line.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "front/progress_text.hpp"
#include "front/terminal_text.hpp"

namespace sorvane::cli {
namespace {

constexpr std::size_t NAME_WIDTH = 40;
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);

// Text beyond 63 characters is cut off, not written past the buffer.
std::string printf_text(const char* format, auto... values) {
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), format, values...);
  return buffer.data();
}

std::uint64_t file_size_or_zero(const std::filesystem::path& file) {
  std::error_code ignored;
  const auto size = std::filesystem::file_size(file, ignored);
  return ignored ? 0 : size;
}

void write_all(int fd, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    // An interrupted write is retried with the same text. Any other error, or a write of nothing,
    // drops the rest, since the caller gets no result to act on. A short write goes round again
    // with what remains.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

// Steps are of 1024: 1536 gives "1.5 KiB", and 5242880 becomes 5120, then 5, so "5.0 MiB". PiB is
// the last unit, so larger values just show a larger number.
std::string format_bytes(std::uint64_t bytes) {
  if (bytes < 1024) return printf_text("%llu B", static_cast<unsigned long long>(bytes));
  constexpr std::array<const char*, 5> units{"KiB", "MiB", "GiB", "TiB", "PiB"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < units.size()) value /= 1024, ++unit;
  return printf_text("%.1f %s", value, units[unit]);
}

std::string render_progress_line(const ProgressSnapshot& s) {
  std::string line = std::to_string(s.files_done) + "/" + std::to_string(s.files_total) +
                     " files  " + format_bytes(s.bytes_done) + "/" + format_bytes(s.bytes_total);
  // Guards the divisions: without elapsed time and bytes there is no rate, and placeholders are
  // shown. With 2048 of 6144 bytes done in 2 seconds the rate is 1024, and 4096 / 1024 leaves 4
  // seconds.
  const bool measurable = s.elapsed_seconds > 0 && s.bytes_done > 0;
  const double rate = measurable ? static_cast<double>(s.bytes_done) / s.elapsed_seconds : 0;
  line += "  " + (measurable ? format_bytes(static_cast<std::uint64_t>(rate)) + "/s" : "-- /s");
  // A total below the bytes done would wrap the unsigned subtraction into a huge time left.
  if (measurable && s.bytes_total >= s.bytes_done) {
    line +=
        "  " + format_time_left(static_cast<double>(s.bytes_total - s.bytes_done) / rate) + " left";
  } else {
    line += "  --:-- left";
  }
  // Cleaned before it is shortened, so the width limit applies to the text actually shown.
  if (!s.current_name.empty()) line += "  " + shorten(terminal_safe(s.current_name), NAME_WIDTH);
  return line;
}

std::string render_report_line(std::size_t files_read, std::size_t files_total) {
  return "writing report  " + std::to_string(files_read) + "/" + std::to_string(files_total) +
         " files";
}

// The line goes to stderr, yet a redirected stdout turns it off too.
bool progress_line_wanted() { return isatty(STDOUT_FILENO) != 0 && isatty(STDERR_FILENO) != 0; }

ProgressLine::ProgressLine(int fd, const std::vector<std::filesystem::path>& files,
                           ByteSource source)
    : fd_(fd) {
  names_.reserve(files.size());
  for (const auto& file : files) names_.push_back(file.filename().string());
  // Entry i holds the size of the first i files: sizes 10 and 20 give 0, 10, 30. For another
  // source the table stays empty, and files leaves bytes_done to the bytes callback.
  if (source == ByteSource::file_sizes) {
    bytes_before_.reserve(files.size() + 1);
    bytes_before_.push_back(0);
    for (const auto& file : files) {
      bytes_before_.push_back(bytes_before_.back() + file_size_or_zero(file));
    }
    state_.bytes_total = bytes_before_.back();
  }
}

ProgressLine ProgressLine::on_terminal(const std::vector<std::filesystem::path>& files,
                                       ByteSource source) {
  if (!progress_line_wanted()) return {};
  return {STDERR_FILENO, files, source};
}

void ProgressLine::files(std::size_t done, std::size_t total) noexcept {
  if (fd_ < 0) return;
  if (done == 0) start_ = Clock::now();
  state_.files_done = done;
  state_.files_total = total;
  if (!bytes_before_.empty()) {
    // A count past the end is clamped to the last entry, the full total.
    state_.bytes_done = bytes_before_[std::min(done, bytes_before_.size() - 1)];
  }
  state_.current_name.clear();
  try {
    // With done files finished, names_[done] is the one in hand. The copy may allocate, and an
    // exception leaving a noexcept method would end the program, hence the try.
    if (done < std::min(total, names_.size())) state_.current_name = names_[done];
  } catch (...) {
  }
  draw(done == 0 || done >= total);
}

// Takes the name from the caller instead of names_ and leaves the byte counts alone.
void ProgressLine::files(std::size_t done, std::size_t total, std::string_view in_hand) noexcept {
  if (fd_ < 0) return;
  if (done == 0) start_ = Clock::now();
  state_.files_done = done;
  state_.files_total = total;
  try {
    state_.current_name = std::filesystem::path(in_hand).filename().string();
  } catch (...) {
    state_.current_name.clear();
  }
  draw(done == 0 || done >= total);
}

void ProgressLine::bytes(std::uint64_t done, std::uint64_t total) noexcept {
  if (fd_ < 0) return;
  state_.bytes_done = done;
  state_.bytes_total = total;
  // Bytes alone redraw a line, never start one: before the files are counted it
  // would read "0/0 files".
  if (drawn_) draw(false);
}

void ProgressLine::writing_report(std::size_t files_read, std::size_t files_total) noexcept {
  if (fd_ < 0) return;
  const auto now = Clock::now();
  // The first and last counts are drawn at once; those between share last_draw_ with draw and wait
  // out the interval.
  if (files_read != 0 && files_read < files_total && now - last_draw_ < REDRAW_INTERVAL) return;
  last_draw_ = now;
  try {
    write_all(fd_, "\r" + render_report_line(files_read, files_total) + "\x1b[K");
    drawn_ = true;
  } catch (...) {
  }
}

void ProgressLine::finish() noexcept {
  // The newline is written only if a line was drawn, and clearing drawn_ makes a second call do
  // nothing.
  if (drawn_) write_all(fd_, "\n");
  drawn_ = false;
}

void ProgressLine::draw(bool now) noexcept {
  const Clock::time_point when = Clock::now();
  // A skipped redraw loses nothing, because state_ already holds the new values for the next one.
  if (drawn_ && !now && when - last_draw_ < REDRAW_INTERVAL) return;
  last_draw_ = when;
  try {
    ProgressSnapshot shown = state_;
    shown.elapsed_seconds = std::chrono::duration<double>(when - start_).count();
    // The carriage return goes back to the first column, and the escape sequence erases to the end
    // of the line, so a shorter text leaves no remains of a longer one.
    write_all(fd_, "\r" + render_progress_line(shown) + "\x1b[K");
    drawn_ = true;
  } catch (...) {
    // The progress line is a courtesy; it never stops the task.
  }
}

}  // namespace sorvane::cli
