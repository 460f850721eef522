#include "core/log_file.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/escape_control_characters.hpp"

namespace sorvane {

namespace {

// The line and its LF: a name carrying a line break can neither split a line nor
// forge one.
std::string escaped_record(std::string_view line) {
  std::string record = escape_control_characters(line);
  record += '\n';
  return record;
}

[[noreturn]] void fail(int error, const std::string& what, const std::filesystem::path& file) {
  throw std::filesystem::filesystem_error(what, file,
                                          std::error_code(error, std::generic_category()));
}

// While a job runs, the log files appended to last stay open: the job writes a
// line per file, and an open and a close for each line cost more than the line
// itself. Outside a job each line opens and closes its file, so that nothing
// keeps the runtime tree's drive busy between runs. A file removed meanwhile (a
// deleted 90_LOGS, say) has no links left and is opened anew, so the line goes
// where the name now leads.
class OpenLogFiles {
 public:
  // A descriptor appending to file, or -1 with errno set.
  int descriptor(const std::filesystem::path& file) {
    for (std::size_t i = 0; i < open_.size(); ++i) {
      if (open_[i].file != file) continue;
      struct stat status {};
      if (::fstat(open_[i].fd, &status) == 0 && status.st_nlink > 0) {
        std::rotate(open_.begin(), open_.begin() + static_cast<std::ptrdiff_t>(i),
                    open_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return open_.front().fd;
      }
      close_at(i);
      break;
    }
    int fd = -1;
    do {
      fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (open_.size() == MAX_OPEN) close_at(open_.size() - 1);
    open_.insert(open_.begin(), {file, fd});
    return fd;
  }

  void close_all() {
    while (!open_.empty()) close_at(open_.size() - 1);
  }

  // After a failed write: the next line opens the file again.
  void forget(int fd) {
    for (std::size_t i = 0; i < open_.size(); ++i) {
      if (open_[i].fd == fd) close_at(i);
    }
  }

 private:
  static constexpr std::size_t MAX_OPEN = 4;  // a job's log, error log, system log; the window's

  struct OpenFile {
    std::filesystem::path file;
    int fd;
  };

  void close_at(std::size_t i) {
    // close() must not be retried on EINTR: the descriptor is gone either way.
    ::close(open_[i].fd);
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
  }

  std::vector<OpenFile> open_;
};

std::mutex open_logs_mutex;
OpenLogFiles open_logs;
int keepers = 0;  // live KeepLogFilesOpen guards; guarded by open_logs_mutex

}  // namespace

void append_log_line(const std::filesystem::path& file, std::string_view line) {
  const std::string record = escaped_record(line);
  const std::lock_guard lock(open_logs_mutex);
  const int fd = open_logs.descriptor(file);
  if (fd < 0) fail(errno, "cannot open log file", file);

  ssize_t written = -1;
  do {
    written = ::write(fd, record.data(), record.size());
  } while (written < 0 && errno == EINTR);
  if (written != static_cast<ssize_t>(record.size())) {
    const int write_error = written < 0 ? errno : EIO;  // EIO stands for a short write
    open_logs.forget(fd);
    fail(write_error, "cannot append to log file", file);
  }
  if (keepers == 0) open_logs.forget(fd);
}

void flush_log_file(const std::filesystem::path& file) {
  int fd = -1;
  do {
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return;
    fail(errno, "cannot open log file to flush it", file);
  }
  const int flushed = ::fdatasync(fd);
  const int flush_error = errno;
  ::close(fd);
  if (flushed != 0) fail(flush_error, "cannot flush log file", file);
}

KeepLogFilesOpen::KeepLogFilesOpen() {
  const std::lock_guard lock(open_logs_mutex);
  ++keepers;
}

KeepLogFilesOpen::~KeepLogFilesOpen() {
  const std::lock_guard lock(open_logs_mutex);
  if (--keepers == 0) open_logs.close_all();
}

}  // namespace sorvane
