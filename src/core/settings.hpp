#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane {

// One settings record, built from the environment of the moment it is made.
// Records are immutable once shared: holders keep the record they took.
struct Settings {
  // Reads the environment and creates the runtime root and its four folders.
  // Throws std::filesystem::filesystem_error when a folder cannot be created.
  Settings();

  std::string environment;
  std::filesystem::path runtime_root;
  std::string client_tag;
  std::string project_tag;
  std::filesystem::path ingest_dir;
  std::filesystem::path processed_dir;
  std::filesystem::path logs_dir;
  std::filesystem::path system_dir;
};

using SettingsPtr = std::shared_ptr<const Settings>;

// The current record. The first call builds it (and may throw like Settings()).
SettingsPtr settings();

// Builds a new record and makes it current. On failure the previous record stays
// current and the error propagates.
SettingsPtr reload_settings();

// Replaces the current record with a copy that carries these two tags unchanged.
// Does nothing when no record has been built yet.
void set_current_settings_tags(const std::string& client_tag, const std::string& project_tag);

namespace detail {

// The settings rule for tags: upper-cased, runs of other characters to one "_", at most 32.
std::string sanitize_tag(std::optional<std::string_view> value, std::string_view default_value);

// KELM_RUNTIME trimmed; when it is unset or blank, the build's default runtime root
// (expand_default_root) or, when the build sets none, the folder that holds the executable.
// Throws std::runtime_error when the default needs a HOME that is not there.
std::filesystem::path detect_app_root();

// A default runtime root of "~" or "~/rest" names HOME or a folder under it, read at
// run time; any other value is taken as written. Throws std::runtime_error, naming the
// variables to set, when the value needs HOME and HOME is unset, empty or relative.
std::filesystem::path expand_default_root(std::string_view default_root,
                                          const std::optional<std::string>& home);

}  // namespace detail

}  // namespace sorvane
