#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "cli_runner.hpp"
#include "support/fast_temp_dir.hpp"
#include "support/temp_runtime.hpp"

namespace sorvane::testing_support {

// A runtime tree whose 00_INGEST is optionally on /dev/shm (a tmpfs), so that
// the move into the backup is a copy and a delete rather than a rename.
class KilledRuntime {
 public:
  explicit KilledRuntime(bool ingest_across) {
    if (!ingest_across) return;
    std::filesystem::remove(runtime.ingest());
    std::filesystem::create_directory_symlink(shm_.emplace(runtime.root()).path(),
                                              runtime.ingest());
  }

  TempRuntime runtime;

 private:
  std::optional<FastTempDir> shm_;
};

// The environment of a sorvane-cli child filing from runtime_root, with the
// sanitizers told that another library is preloaded before them.
inline std::vector<std::string> environment_with(const std::filesystem::path& runtime_root,
                                                 std::initializer_list<std::string> more) {
  std::vector<std::string> env = child_environment({"KELM_RUNTIME=" + runtime_root.string()});
  bool asan_set = false;
  for (std::string& entry : env) {
    if (entry.starts_with("ASAN_OPTIONS=")) {
      entry += ":verify_asan_link_order=0";
      asan_set = true;
    }
  }
  if (!asan_set) env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  env.insert(env.end(), more);
  return env;
}

inline std::vector<std::string> environment_with(const TempRuntime& runtime,
                                                 std::initializer_list<std::string> more) {
  return environment_with(runtime.root(), more);
}

}  // namespace sorvane::testing_support
