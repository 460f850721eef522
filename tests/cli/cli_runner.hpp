#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/temp_runtime.hpp"

namespace sorvane::testing_support {

inline const std::vector<std::string> UNPRIVILEGED = {"setpriv", "--reuid=65534", "--regid=65534",
                                                      "--clear-groups"};

// The launcher's command line: an optional prefix (setpriv, unshare...), the binary, args.
inline std::vector<std::string> cli_command(std::initializer_list<std::string> args,
                                            const std::vector<std::string>& prefix = {}) {
  std::vector<std::string> argv = prefix;
  argv.push_back(SORVANE_CLI_PATH);
  argv.insert(argv.end(), args);
  return argv;
}

// Runs sorvane-cli with KELM_RUNTIME pointing at runtime and no tag variables set.
inline ProcessResult run_cli(const std::filesystem::path& runtime,
                             std::initializer_list<std::string> args,
                             const std::vector<std::string>& prefix = {}) {
  return run_process(cli_command(args, prefix),
                     child_environment({"KELM_RUNTIME=" + runtime.string()}));
}

// The one JSON object a --json run prints; fails the test when stdout is anything else.
inline nlohmann::json parse_json_output(const ProcessResult& result) {
  const auto parsed = nlohmann::json::parse(result.out, nullptr, /*allow_exceptions=*/false);
  EXPECT_TRUE(parsed.is_object()) << "stdout: " << result.out << "\nstderr: " << result.err;
  return parsed;
}

// The single project folder under 10_PROCESSED (empty path when there is none).
inline std::filesystem::path only_project_folder(const std::filesystem::path& processed) {
  std::filesystem::path found;
  for (const auto& entry : std::filesystem::directory_iterator(processed)) {
    EXPECT_TRUE(found.empty()) << "more than one project folder";
    found = entry.path();
  }
  return found;
}

}  // namespace sorvane::testing_support
