#include "core/log_file.hpp"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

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

}  // namespace

std::string escape_control_characters(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size() + 1);  // room for the LF a log record adds
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      escaped += "\\x";
      escaped += HEX[byte >> 4];
      escaped += HEX[byte & 0x0F];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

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
