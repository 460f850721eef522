/*
 * Checks the front end's two writers, write_system_log and write_error_report, and the functions
 * that give their paths. Neither writer takes a root, so a TempRuntime has to exist before each
 * call, while the core writer log is handed the root. Most tests write a line, read the file back
 * and compare line bodies in order. The rest cover folders that vanish, paths that cannot be used,
 * and two threads that append to one file.
 */
#include "front/front_log.hpp"

#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/logger.hpp"
#include "support/temp_runtime.hpp"

namespace sorvane {
namespace {

using testing_support::count_line_bodies;
using testing_support::log_line_body;
using testing_support::read_lines;
using testing_support::TempRuntime;
namespace fs = std::filesystem;

std::vector<std::string> bodies(const fs::path& file) {
  std::vector<std::string> result;
  for (const auto& line : read_lines(file)) result.push_back(log_line_body(line));
  return result;
}

TEST(FrontLog, WritesPartsUnchangedExceptTrailingBlanksAndNonAscii) {
  const struct {
    std::string level;
    std::string module;
    std::string message;
    std::string body;
  } cases[] = {
      {"debug", " ui_controller ", "  msg  \t\n", "[debug] [ ui_controller ]   msg"},
      {"INFO", "m", "abc \u00e9", "[INFO] [m] abc "},
      {"INFO", "m", "caf\u00e9 ok", "[INFO] [m] caf ok"},
      {"INFO", "m\u00e9", "bad \xff byte", "[INFO] [m] bad  byte"},
      {"INFO", "m", "a\nb", "[INFO] [m] a\\x0ab"},
  };
  for (const auto& c : cases) {
    // A new tree for each case, so the log holds exactly the one line under test.
    TempRuntime runtime;
    write_system_log(c.level, c.module, c.message);
    EXPECT_EQ(bodies(runtime.system_log()), std::vector<std::string>{c.body}) << c.message;
  }
}

// Both files of the front end writer apply its rule to the whole line: trailing
// white space trimmed, then bytes outside ASCII (UTF-8 or not) dropped; control
// characters escaped; everything else kept as it is.
TEST(FrontLog, EveryFrontLogEncodesLinesByOneRule) {
  // The expected part begins with the blank that separates it from the prefix. An empty message
  // leaves that blank at the end of the line, where it is trimmed, hence "" and not " ". One
  // literal is split in two because a hex escape takes every hex digit after it: "\x01b" would be
  // read as a single escape.
  const std::pair<std::string, std::string> messages[] = {
      {"", ""},
      {"a  b ", " a  b"},
      {"k=v =x", " k=v =x"},
      {"50% %41", " 50% %41"},
      {"a\x01"
       "b\x7f",
       " a\\x01b\\x7f"},
      {"abc \xC3\xA9", " abc "},
      {"bad \xff byte", " bad  byte"},
  };
  for (const auto& [message, expected] : messages) {
    SCOPED_TRACE(message);
    TempRuntime runtime;
    write_system_log("INFO", "m", message);
    write_error_report("ERR_X", "m", message);
    EXPECT_EQ(bodies(runtime.system_log()), std::vector<std::string>{"[INFO] [m]" + expected});
    EXPECT_EQ(bodies(runtime.error_report()),
              std::vector<std::string>{"[ERROR] [m] ERR_X" + expected});
  }
}

TEST(FrontLog, CoreWriterReplacesWhatFrontWriterTrims) {
  TempRuntime runtime;
  log("INFO", "m", "caf\u00e9", runtime.root());
  write_system_log("INFO", "m", "caf\u00e9");
  const auto lines = read_lines(runtime.system_log());
  // Stops the test before the two indexed reads if a line is missing.
  ASSERT_EQ(lines.size(), 2u);
  // Compared as read, without log_line_body: the core writer replaces the entire line, prefix
  // included, where the front writer drops only the letter.
  EXPECT_EQ(lines[0], NON_ASCII_LOG_PLACEHOLDER);
  EXPECT_EQ(log_line_body(lines[1]), "[INFO] [m] caf");
}

TEST(FrontLog, ErrorReportGoesToErrorLog) {
  TempRuntime runtime;
  write_error_report("ERR_RUN_FAILED", "ui_controller", "exception=io_error ");
  EXPECT_EQ(bodies(runtime.error_report()),
            std::vector<std::string>{"[ERROR] [ui_controller] ERR_RUN_FAILED exception=io_error"});
  EXPECT_FALSE(fs::exists(runtime.system_log()));
}

TEST(FrontLog, PathFunctionsCreateTheirFolders) {
  TempRuntime runtime;
  fs::remove_all(runtime.root() / "90_LOGS");
  fs::remove_all(runtime.root() / "system");

  EXPECT_EQ(runtime_root(), runtime.root());
  // Has to come before logs_root, which creates the folder; it shows that asking for the root
  // alone creates nothing.
  EXPECT_FALSE(fs::exists(runtime.root() / "90_LOGS"));
  EXPECT_EQ(logs_root(), runtime.root() / "90_LOGS");
  EXPECT_TRUE(fs::is_directory(runtime.root() / "90_LOGS"));
  EXPECT_EQ(system_log_file(), runtime.system_log());
  // Two folders are called system: this one lies under 90_LOGS, the one from runtime_system_dir
  // directly under the root.
  EXPECT_EQ(errors_log_dir(), runtime.root() / "90_LOGS/system");
  EXPECT_TRUE(fs::is_directory(runtime.root() / "90_LOGS/system"));
  EXPECT_EQ(runtime_system_dir(), runtime.root() / "system");
  EXPECT_TRUE(fs::is_directory(runtime.root() / "system"));
}

TEST(FrontLog, DeletedLogFoldersAreRecreatedByNextLine) {
  TempRuntime runtime;
  write_system_log("INFO", "m", "first");
  fs::remove_all(runtime.root() / "90_LOGS");
  write_system_log("INFO", "m", "second");
  write_error_report("ERR_X", "m", "third");
  // "first" went away with the folder, so one line is left. The writer has to make its folders
  // again for a later line, not just once per process.
  EXPECT_EQ(bodies(runtime.system_log()), std::vector<std::string>{"[INFO] [m] second"});
  EXPECT_EQ(bodies(runtime.error_report()), std::vector<std::string>{"[ERROR] [m] ERR_X third"});
}

TEST(FrontLog, FileFailuresAreSwallowedButFolderFailuresPropagate) {
  TempRuntime runtime;
  // Opening a directory for writing fails, which gives a file failure while the folders around it
  // are in order.
  fs::create_directories(runtime.system_log());  // folders where the files should be
  fs::create_directories(runtime.error_report());
  EXPECT_NO_THROW(write_system_log("INFO", "m", "lost"));
  EXPECT_NO_THROW(write_error_report("ERR_X", "m", "lost"));
  EXPECT_TRUE(fs::is_empty(runtime.system_log()));

  fs::remove_all(runtime.root() / "90_LOGS");
  // Now the log folder itself cannot be made, and that error must reach the caller instead of
  // being swallowed.
  testing_support::write_file(runtime.root() / "90_LOGS", "not a folder");
  EXPECT_THROW(write_system_log("INFO", "m", "x"), fs::filesystem_error);
  EXPECT_THROW(write_error_report("ERR_X", "m", "x"), fs::filesystem_error);
}

// The UI thread and the worker append to the system log at once, one through each
// writer: every line must come out whole.
TEST(FrontLog, ConcurrentLinesFromBothWritersNeverMix) {
  TempRuntime runtime;
  constexpr int LINES = 2000;
  // Long bodies of one repeated letter make a mixed line easy to tell: an 'f' among the 'c's gives
  // a body that matches neither expected one.
  const std::string front_payload(3000, 'f');
  const std::string core_payload(3000, 'c');
  std::thread front([&] {
    for (int i = 0; i < LINES; ++i) write_system_log("INFO", "ui_controller", front_payload);
  });
  std::thread core([&] {
    for (int i = 0; i < LINES; ++i) log("INFO", "folders_engine", core_payload, runtime.root());
  });
  // Both threads must end before the file is read, or the counts would be short. The threads also
  // use locals of this test by reference.
  front.join();
  core.join();

  const std::map<std::string, int> expected = {{"[INFO] [ui_controller] " + front_payload, LINES},
                                               {"[INFO] [folders_engine] " + core_payload, LINES}};
  // Counts per body leave the order of the two writers open. A torn line adds another key and a
  // lost line lowers a count, so either breaks the equality.
  EXPECT_EQ(count_line_bodies(runtime.system_log()), expected);
}

}  // namespace
}  // namespace sorvane
