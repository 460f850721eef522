// The job's two rules for a value inside a log line, each through a writer
// that uses it: names as they are or a placeholder, paths and reasons in the
// percent form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "folders/job.hpp"
#include "folders/percent_log_text.hpp"
#include "folders/safe_log_text.hpp"
#include "support/job_runtime.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;
using detail::percent_log_text;
using detail::safe_log_text;
using Names = std::vector<std::string>;

const std::string OMITTED(detail::NON_ASCII_TEXT_PLACEHOLDER);

// value, then what the rule makes of it. Control characters pass both rules: the
// log writer escapes them in every line.
const std::pair<std::string, std::string> SAFE_CASES[] = {
    {"", ""},
    {"a  b.txt", "a  b.txt"},
    {"k=v.txt", "k=v.txt"},
    {"50%41.txt", "50%41.txt"},
    {"bell\x07\x7f.txt", "bell\x07\x7f.txt"},
    {"caf\xC3\xA9.txt", OMITTED},
    {"caf\xE9.txt", OMITTED},
};

const std::pair<std::string, std::string> PERCENT_CASES[] = {
    {"", ""},
    {"a  b", "a  b"},
    {"k=v", "k=v"},
    {"50%41", "50%41"},
    {"bell\x07\x7f", "bell\x07\x7f"},
    {"caf\xC3\xA9", "caf%C3%A9"},
    {"caf\xE9 \xFF", "caf%E9 %FF"},
};

// What the log file shows of a value: its control characters escaped.
std::string as_logged(const std::string& value) {
  std::string logged;
  for (const char c : value) {
    logged += c == '\x07' ? "\\x07" : c == '\x7f' ? "\\x7f" : std::string(1, c);
  }
  return logged;
}

TEST(SafeLogText, AsciiPassesOtherwisePlaceholder) {
  for (const auto& [value, expected] : SAFE_CASES) EXPECT_EQ(safe_log_text(value), expected);
  EXPECT_EQ(OMITTED, "[NON_ASCII_TEXT_OMITTED]");
}

// Every name but the empty one is a file of the batch; its OK line names it by
// the rule.
TEST(SafeLogText, TheJobLogNamesEveryFileByIt) {
  JobRuntime runtime;
  Names expected;
  for (const auto& [name, logged] : SAFE_CASES) {
    if (name.empty()) continue;
    write_file(runtime.ingest() / name, "data");
    expected.push_back("[INFO] [folders_engine] OK file=" + as_logged(logged) + " category=_FILES");
  }

  const JobResult result = result_of(run());

  ASSERT_EQ(result.ok, expected.size());
  Names ok_lines;
  for (const std::string& line : log_messages(result.job_log)) {
    if (line.find("] OK file=") != std::string::npos) ok_lines.push_back(line);
  }
  std::sort(ok_lines.begin(), ok_lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ok_lines, expected);
}

TEST(PercentLogText, NonAsciiBytesAsPercentTheRestAsItIs) {
  for (const auto& [value, expected] : PERCENT_CASES) EXPECT_EQ(percent_log_text(value), expected);
}

// A runtime tree whose path carries every case: the history's and the report's
// lines in the system log give the path by the rule.
TEST(PercentLogText, TheHistoryAndReportLinesGivePathsByIt) {
  TempDir base;
  std::string folder;
  for (const auto& [value, unused] : PERCENT_CASES) folder += value;
  fs::create_directory(base / folder);
  JobRuntime runtime(base / folder);
  write_file(runtime.ingest() / "notes.txt", "text");

  const JobResult result = result_of(run());

  ASSERT_EQ(result.ok, 1u);
  ASSERT_TRUE(result.manifest) << result.history_error.value_or("");
  ASSERT_TRUE(result.report);
  const Names system_lines = log_messages(runtime.system_log());
  const auto has = [&](const std::string& line) {
    return std::find(system_lines.begin(), system_lines.end(), line) != system_lines.end();
  };
  std::string encoded;
  for (const auto& [unused, expected] : PERCENT_CASES) encoded += expected;
  // A path under base/folder/, with the folder as the rule and the log show it.
  const std::string before = (base / "").string();
  const auto logged_path = [&](const std::string& path) {
    EXPECT_EQ(path.rfind(before + folder + "/", 0), 0u) << path;
    return before + as_logged(encoded) + path.substr(before.size() + folder.size());
  };
  EXPECT_TRUE(has("[INFO] [folders_module] MHL_GENERATION path=" + logged_path(*result.manifest)))
      << ::testing::PrintToString(system_lines);
  EXPECT_TRUE(has("[INFO] [folders_module] JOB_REPORT path=" + logged_path(*result.report)))
      << ::testing::PrintToString(system_lines);
}

}  // namespace
}  // namespace sorvane::testing_support
