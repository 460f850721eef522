#pragma once

#include <filesystem>
#include <string_view>

namespace sorvane {

// Appends one line and its LF to a file with a single write(2) on an O_APPEND
// descriptor, so concurrent writers never mix within a line. Control characters
// inside the line are written as "\xNN", so one call always yields one line.
// While a KeepLogFilesOpen lives, the last few files written stay open for the
// next line (thread safe); otherwise the file is closed again. A file deleted
// meanwhile is created again. Throws std::system_error (with the path in
// its message) on failure.
void append_log_line(const std::filesystem::path& file, std::string_view line);

// Flushes file to the disk (its data and size), so that the lines appended to
// it survive a power cut. A file that does not exist is no failure; one that
// cannot be flushed throws std::system_error with its path.
void flush_log_file(const std::filesystem::path& file);

// Keeps the log files written open from line to line for as long as it lives
// (a job: a line per file); the last guard to go closes them all, so that after
// a job no log file holds the runtime tree's drive.
class KeepLogFilesOpen {
 public:
  KeepLogFilesOpen();
  ~KeepLogFilesOpen();
  KeepLogFilesOpen(const KeepLogFilesOpen&) = delete;
  KeepLogFilesOpen& operator=(const KeepLogFilesOpen&) = delete;
};

}  // namespace sorvane
