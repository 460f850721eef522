/*
 * Checks the function that appends one escaped line to a file and throws a system error naming the
 * path when it cannot. The size limit is tried in a forked child, since it would otherwise bind
 * the whole test process.
 */
#include "core/log_file.hpp"

#include <csignal>
#include <cstdlib>
#include <string>
#include <system_error>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "support/temp_runtime.hpp"

namespace sorvane {
namespace {

using testing_support::read_file;
using testing_support::TempRuntime;

TEST(AppendLogLine, AppendsOneLineAndEscapesControlCharacters) {
  TempRuntime runtime;
  const auto file = runtime.root() / "x.log";
  append_log_line(file, "first");
  append_log_line(file, "");
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  append_log_line(file, std::string("a\nb\0c\x7f\td\r", 9));
  append_log_line(file, "\xc3\xa9 stays");
  append_log_line(file, "bad \xff 50% k=v ");
  EXPECT_EQ(read_file(file),
            "first\n\na\\x0ab\\x00c\\x7f\\x09d\\x0d\n"
            "\xc3\xa9 stays\n"
            "bad \xff 50% k=v \n");
}

TEST(AppendLogLine, UnopenableFileThrowsNamingPath) {
  TempRuntime runtime;
  const auto blocker = testing_support::write_file(runtime.root() / "blocker", "");
  const auto file = blocker / "x.log";
  try {
    append_log_line(file, "line");
    FAIL() << "append into a regular file's child succeeded";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::not_a_directory);
    EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
  }
}

// Runs in a forked child: with a file-size limit a write is cut short or refused,
// and both must be reported, never taken as success.
[[noreturn]] void append_under_size_limit(const std::filesystem::path& file) {
  // Without this the signal would end the child before the write could return an error.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{16, 16};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(10);
  try {
    // With its newline the line needs 41 bytes and 16 fit, so the write is cut short. The file is
    // then full, and the next line is refused outright. A different exit status marks each step
    // that can go wrong.
    append_log_line(file, std::string(40, 'x'));
    std::_Exit(1);
  } catch (const std::system_error& error) {
    if (std::string(error.what()).find(file.string()) == std::string::npos) std::_Exit(2);
  }
  try {
    append_log_line(file, "y");
    std::_Exit(3);
  } catch (const std::system_error& error) {
    if (error.code() != std::errc::file_too_large) std::_Exit(4);
  }
  std::_Exit(0);
}

TEST(AppendLogLine, ShortOrRefusedWriteIsAnError) {
  TempRuntime runtime;
  const auto file = runtime.root() / "limited.log";
  EXPECT_EXIT(append_under_size_limit(file), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sorvane
