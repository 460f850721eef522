#include "core/log_file.hpp"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace sorvane {

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The line and its LF, with every control character inside the line written as
// "\xNN": a name carrying a line break can neither split a line nor forge one.
std::string escaped_record(std::string_view line) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string record;
  record.reserve(line.size() + 1);
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_control(byte)) {
      record += "\\x";
      record += HEX[byte >> 4];
      record += HEX[byte & 0x0F];
    } else {
      record += c;
    }
  }
  record += '\n';
  return record;
}

[[noreturn]] void fail(int error, const std::string& what, const std::filesystem::path& file) {
  throw std::system_error(error, std::generic_category(), what + " '" + file.string() + "'");
}

}  // namespace

void append_log_line(const std::filesystem::path& file, std::string_view line) {
  const std::string record = escaped_record(line);
  int fd = -1;
  do {
    fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail(errno, "cannot open log file", file);

  ssize_t written = -1;
  do {
    written = ::write(fd, record.data(), record.size());
  } while (written < 0 && errno == EINTR);
  const int write_error = written < 0 ? errno : EIO;  // EIO stands for a short write
  const bool whole = written == static_cast<ssize_t>(record.size());

  // close() must not be retried on EINTR: the descriptor is gone either way.
  const int close_result = ::close(fd);
  const int close_error = errno;
  if (!whole) fail(write_error, "cannot append to log file", file);
  if (close_result != 0 && close_error != EINTR) fail(close_error, "cannot close log file", file);
}

}  // namespace sorvane
