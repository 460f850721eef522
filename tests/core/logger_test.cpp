/*
 * Exercises the system, job and error logs and their header lines against a temporary runtime
 * folder, then reads the files back. Lines are mostly compared by their body, which is the level,
 * the module and the message. The writers share one encoding rule but differ in folder, in default
 * module and in what they do without a runtime root. The last tests cover missing or blocked log
 * folders and two threads writing at once.
 */
#include "core/logger.hpp"

#include <functional>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_runtime.hpp"

namespace sorvane {
namespace {

using testing_support::count_line_bodies;
using testing_support::log_line_body;
using testing_support::read_lines;
using testing_support::TempRuntime;
namespace fs = std::filesystem;

struct LineCase {
  std::string level;
  std::string module;
  std::string message;
  std::string body;
};

TEST(CoreLogger, NormalisesLevelModuleAndMessage) {
  // A level outside the known ones, such as "debug" or "INFO!", becomes INFO. An empty module gets
  // the default "system", but one made of blanks is trimmed to nothing and stays empty. Blanks at
  // the ends of a message go, while control characters inside it are escaped.
  const LineCase cases[] = {
      {"debug", "", "x", "[INFO] [system] x"},
      {"warning", "folders_engine", "x", "[WARNING] [folders_engine] x"},
      {" error\t", " mod ", "  JOB_START files=3 \n", "[ERROR] [mod] JOB_START files=3"},
      {"Critical", "   ", "x", "[CRITICAL] [] x"},
      {"", "m", "", "[INFO] [m] "},
      {"INFO!", "m", "x", "[INFO] [m] x"},
      {"info", "m", "a\nb\tc", "[INFO] [m] a\\x0ab\\x09c"},
  };
  for (const auto& c : cases) {
    // A new folder for each row keeps the count of lines at one.
    TempRuntime runtime;
    log(c.level, c.module, c.message, runtime.root());
    const auto lines = read_lines(runtime.system_log());
    ASSERT_EQ(lines.size(), 1u) << c.level;
    EXPECT_EQ(log_line_body(lines[0]), c.body) << c.level;
  }
}

TEST(CoreLogger, NonAsciiLineIsReplacedByPlaceholder) {
  // The body is left empty because it is not read here: one byte outside ASCII, in the message or
  // in the module, replaces the whole line.
  const LineCase cases[] = {
      {"INFO", "m", "caf\u00e9", ""},
      {"INFO", "m\u00e9", "x", ""},
      {"INFO", "m", "bad \xff byte", ""},
  };
  for (const auto& c : cases) {
    TempRuntime runtime;
    log(c.level, c.module, c.message, runtime.root());
    EXPECT_EQ(read_lines(runtime.system_log()),
              std::vector<std::string>{std::string(NON_ASCII_LOG_PLACEHOLDER)});
  }
}

// Every log the core writer writes applies its rule to the whole line: any byte
// outside ASCII (UTF-8 or not) leaves the placeholder alone; control characters
// are escaped; everything else is kept as it is.
TEST(CoreLogger, EveryCoreLogEncodesLinesByOneRule) {
  const std::pair<std::string, std::string> messages[] = {
      {"", "[INFO] [m] "},
      {"a  b", "[INFO] [m] a  b"},
      {"k=v =x", "[INFO] [m] k=v =x"},
      {"50% %41", "[INFO] [m] 50% %41"},
      {"a\x01"
       "b\x7f",
       "[INFO] [m] a\\x01b\\x7f"},
      {"caf\xC3\xA9", std::string(NON_ASCII_LOG_PLACEHOLDER)},
      {"bad \xff byte", std::string(NON_ASCII_LOG_PLACEHOLDER)},
  };
  using Writer = std::function<fs::path(const std::string& message, const fs::path& root)>;
  // Each writer returns the path of the file it wrote, so one loop can read back all three logs.
  const std::pair<const char*, Writer> writers[] = {
      {"system log",
       [](const std::string& message, const fs::path& root) {
         log("INFO", "m", message, root);
         return root / "90_LOGS/system/system.log";
       }},
      {"job log",
       [](const std::string& message, const fs::path& root) {
         job_log("J.log", "INFO", "m", message, root);
         return root / "90_LOGS/jobs/J.log";
       }},
      {"error log",
       [](const std::string& message, const fs::path& root) {
         error_log("E.log", "INFO", "m", message, root);
         return root / "90_LOGS/system/E.log";
       }},
  };
  for (const auto& [name, write] : writers) {
    for (const auto& [message, expected] : messages) {
      SCOPED_TRACE(std::string(name) + ": " + message);
      TempRuntime runtime;
      const auto lines = read_lines(write(message, runtime.root()));
      ASSERT_EQ(lines.size(), 1u);
      // The placeholder stands alone on its line, with no level or module, so it is compared as it
      // is.
      EXPECT_EQ(lines[0] == NON_ASCII_LOG_PLACEHOLDER ? lines[0] : log_line_body(lines[0]),
                expected);
    }
  }

  // The header call writes two lines, and the rule applies to each by itself: the empty one stays
  // and only the header is replaced.
  TempRuntime runtime;
  system_execution_header("caf\xC3\xA9", runtime.root());
  EXPECT_EQ(read_lines(runtime.system_log()),
            (std::vector<std::string>{"", std::string(NON_ASCII_LOG_PLACEHOLDER)}));
}

TEST(CoreLogger, ExecutionHeaderAppendsEmptyLineThenHeader) {
  // The name is trimmed and upper-cased before the line is encoded. The sharp s becomes SS, so
  // that header is plain ASCII and escapes the placeholder.
  const std::pair<std::string, std::string> cases[] = {
      {"scan ", "[INFO] [system] ===== EXECUTION: SCAN ====="},
      {"", "[INFO] [system] ===== EXECUTION: UNKNOWN ====="},
      {"stra\u00dfe", "[INFO] [system] ===== EXECUTION: STRASSE ====="},
  };
  for (const auto& [name, body] : cases) {
    TempRuntime runtime;
    log("INFO", "m", "before", runtime.root());
    system_execution_header(name, runtime.root());
    const auto lines = read_lines(runtime.system_log());
    ASSERT_EQ(lines.size(), 3u) << name;
    EXPECT_EQ(lines[1], "") << name;
    EXPECT_EQ(log_line_body(lines[2]), body) << name;
  }
}

TEST(CoreLogger, AbsentRuntimeRootWritesAndCreatesNothing) {
  TempRuntime runtime;
  // An empty root joined with a relative log path would point into the working folder, so the test
  // moves to an empty one where a stray file would show.
  const fs::path work = runtime.root() / "cwd";
  fs::create_directory(work);
  const fs::path previous = fs::current_path();
  fs::current_path(work);
  log("INFO", "m", "x", {});
  system_execution_header("RUN", {});
  // The working folder belongs to the whole process, so it is put back before the checks.
  fs::current_path(previous);
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_FALSE(fs::exists(runtime.system_log()));
}

TEST(CoreLogger, JobAndErrorLogsUseTheirFoldersAndDefaultModules) {
  TempRuntime runtime;
  // The empty module becomes "jobs" here and "errors" for the error log, unlike the "system" of
  // the plain log.
  job_log("JOB_1.log", "info", "", "one", runtime.root());
  job_tz_header("JOB_1.log", runtime.root());
  error_log("ERR_1.log", "error", "", "two", runtime.root());

  const auto job_lines = read_lines(runtime.root() / "90_LOGS/jobs/JOB_1.log");
  ASSERT_EQ(job_lines.size(), 2u);
  EXPECT_EQ(log_line_body(job_lines[0]), "[INFO] [jobs] one");
  const std::string tz = log_line_body(job_lines[1]);
  // The offset depends on the machine's time zone, so only its form is checked.
  EXPECT_TRUE(std::regex_match(
      tz, std::regex(R"(\[INFO\] \[folders_module\] TZ_LOCAL utc_offset=UTC[+-]\d\d:\d\d)")))
      << tz;

  const auto error_lines = read_lines(runtime.root() / "90_LOGS/system/ERR_1.log");
  ASSERT_EQ(error_lines.size(), 1u);
  EXPECT_EQ(log_line_body(error_lines[0]), "[ERROR] [errors] two");

  // Without a runtime root the plain log does nothing, but these two throw.
  EXPECT_THROW(job_log("JOB_1.log", "INFO", "m", "x", {}), std::invalid_argument);
  EXPECT_THROW(error_log("ERR_1.log", "INFO", "m", "x", {}), std::invalid_argument);
}

TEST(CoreLogger, DeletedLogFoldersAreRecreatedByNextLine) {
  TempRuntime runtime;
  log("INFO", "m", "first", runtime.root());
  fs::remove_all(runtime.root() / "90_LOGS");
  log("INFO", "m", "second", runtime.root());
  const auto lines = read_lines(runtime.system_log());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(log_line_body(lines[0]), "[INFO] [m] second");
  // The line went to the system log, yet the jobs folder is back too: the folders are recreated
  // together.
  EXPECT_TRUE(fs::is_directory(runtime.root() / "90_LOGS/jobs"));
}

TEST(CoreLogger, FailedWritePropagates) {
  TempRuntime runtime;
  fs::remove_all(runtime.root() / "90_LOGS");
  // A regular file takes the folder's name, so the log folders cannot be created.
  testing_support::write_file(runtime.root() / "90_LOGS", "not a folder");
  EXPECT_THROW(log("INFO", "m", "x", runtime.root()), std::system_error);
  EXPECT_THROW(system_execution_header("RUN", runtime.root()), std::system_error);

  // The blocking file has to go first, or the folders below could not be made.
  fs::remove(runtime.root() / "90_LOGS");
  fs::create_directories(runtime.system_log());  // a folder where the file should be
  try {
    log("INFO", "m", "x", runtime.root());
    FAIL() << "log into a folder succeeded";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::is_a_directory);
  }
}

// Two writers appending long lines at once: every line must come out whole.
TEST(CoreLogger, ConcurrentLinesNeverMix) {
  TempRuntime runtime;
  constexpr int LINES = 2000;
  const std::string payload_a(3000, 'a');
  const std::string payload_b(3000, 'b');
  // The lambda holds the runtime and the payloads by reference, so both threads must be joined
  // before the test returns.
  const auto writer = [&](const std::string& module, const std::string& payload) {
    for (int i = 0; i < LINES; ++i) log("INFO", module, payload, runtime.root());
  };
  std::thread first(writer, "one", payload_a);
  std::thread second(writer, "two", payload_b);
  first.join();
  second.join();

  const std::map<std::string, int> expected = {{"[INFO] [one] " + payload_a, LINES},
                                               {"[INFO] [two] " + payload_b, LINES}};
  // A torn line would add a body of its own and a lost one would lower a count, so comparing the
  // whole map catches both.
  EXPECT_EQ(count_line_bodies(runtime.system_log()), expected);
}

}  // namespace
}  // namespace sorvane
