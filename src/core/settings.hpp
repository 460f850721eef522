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

// KELM_RUNTIME trimmed, or the folder that holds the executable.
std::filesystem::path detect_app_root();

}  // namespace detail

}  // namespace sorvane
