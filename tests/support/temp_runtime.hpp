#pragma once

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace sorvane::testing_support {

// A fresh runtime tree in a temporary folder (under base, when given) for one
// test. It points KELM_RUNTIME at itself, clears the tag variables and rebuilds
// the current settings record; the destructor removes the tree.
class TempRuntime {
 public:
  explicit TempRuntime(const std::filesystem::path& base = std::filesystem::temp_directory_path())
      : dir_(base) {
    setenv("KELM_RUNTIME", root().c_str(), 1);
    unsetenv("KELM_CLIENT_TAG");
    unsetenv("KELM_PROJECT_TAG");
    unsetenv("KELM_ENV");
    unsetenv("KELM_COMMUNITY_TAG");
    unsetenv("KELM_VERIFY");
    unsetenv("KELM_HASH");
    unsetenv("KELM_MIRRORS");
    reload_settings();
  }

  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path ingest() const { return root() / "00_INGEST"; }
  std::filesystem::path processed() const { return root() / "10_PROCESSED"; }
  std::filesystem::path system_log() const { return root() / "90_LOGS/system/system.log"; }
  std::filesystem::path error_report() const { return root() / "90_LOGS/system/error.log"; }

 private:
  TempDir dir_;
};

// A log line without its "[time stamp] " prefix, or "<bad time stamp>" when the
// line does not start with a local time stamp such as [2024-05-01T14:03:22-03:00].
inline std::string log_line_body(const std::string& line) {
  static const std::regex stamp(R"(^\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2}\] )");
  std::smatch match;
  if (!std::regex_search(line, match, stamp)) return "<bad time stamp>";
  return match.suffix();
}

// How often each line body (the line after its time stamp) occurs in a log: a
// line torn or mixed by concurrent writers shows up as a body of its own.
inline std::map<std::string, int> count_line_bodies(const std::filesystem::path& path) {
  std::map<std::string, int> counts;
  for (const auto& line : read_lines(path)) ++counts[log_line_body(line)];
  return counts;
}

}  // namespace sorvane::testing_support
