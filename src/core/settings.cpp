/*
 * Builds the settings record from environment variables and shares one current copy across
 * threads. settings() makes it on first use, reload_settings() replaces it and
 * set_current_settings_tags() swaps in a retagged copy, all through the pointer in current() and
 * under its mutex. The constructor relies on the detail functions to clean the tags and choose the
 * runtime root, then creates the folders.
 */
#include "core/settings.hpp"

#include <mutex>
#include <stdexcept>
#include <utility>

#include "core/environment.hpp"
#include "core/unicode_text.hpp"

namespace sorvane {

namespace {

constexpr std::size_t MAX_TAG_LENGTH = 32;

// The build's runtime root for when KELM_RUNTIME is unset (see detail::expand_default_root).
constexpr std::string_view DEFAULT_RUNTIME_ROOT = SORVANE_DEFAULT_RUNTIME_ROOT;

bool is_kept_tag_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Every run of characters outside A-Z, 0-9, '_' and '-' becomes one '_'. Working on
// bytes gives the same result as working on characters: a multi-byte character is
// a run of bytes that are all outside the kept set.
std::string replace_foreign_runs(std::string_view text) {
  std::string result;
  bool in_run = false;
  for (const char c : text) {
    if (is_kept_tag_char(c)) {
      result += c;
      in_run = false;
    } else if (!in_run) {
      result += '_';
      in_run = true;
    }
  }
  return result;
}

// Skips leading and repeated underscores while copying, so at most one is left to remove at the
// end: "__A__B_" is copied as "A_B_" and returned as "A_B".
std::string collapse_and_strip_underscores(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (c == '_' && (result.empty() || result.back() == '_')) continue;
    result += c;
  }
  if (!result.empty() && result.back() == '_') result.pop_back();
  return result;
}

// The current record. Readers copy the pointer under the lock and keep the record
// they took; replacing it never touches a record someone holds.
struct CurrentSettings {
  std::mutex mutex;
  SettingsPtr record;
};

CurrentSettings& current() {
  static CurrentSettings instance;
  return instance;
}

}  // namespace

// Members are initialised in the order the header declares them, so runtime_root must stay
// declared ahead of the four folders built from it.
Settings::Settings()
    : environment(get_environment("KELM_ENV").value_or("DEV")),
      runtime_root(detail::detect_app_root()),
      client_tag(detail::sanitize_tag(get_environment("KELM_CLIENT_TAG"), "CLIENT")),
      project_tag(detail::sanitize_tag(get_environment("KELM_PROJECT_TAG"), "PROJECT")),
      ingest_dir(runtime_root / "00_INGEST"),
      processed_dir(runtime_root / "10_PROCESSED"),
      logs_dir(runtime_root / "90_LOGS"),
      system_dir(runtime_root / "system") {
  for (const auto* folder : {&runtime_root, &ingest_dir, &processed_dir, &logs_dir, &system_dir}) {
    std::filesystem::create_directories(*folder);
  }
}

SettingsPtr settings() {
  CurrentSettings& state = current();
  std::lock_guard lock(state.mutex);
  // Building under the lock keeps two first callers from making two records. If the constructor
  // throws, record stays null and the next call tries again.
  if (!state.record) state.record = std::make_shared<const Settings>();
  return state.record;
}

SettingsPtr reload_settings() {
  // Built before the lock is taken, so creating folders does not hold up readers and an exception
  // leaves the old record in place.
  auto fresh = std::make_shared<const Settings>();
  CurrentSettings& state = current();
  std::lock_guard lock(state.mutex);
  state.record = fresh;
  return fresh;
}

void set_current_settings_tags(const std::string& client_tag, const std::string& project_tag) {
  CurrentSettings& state = current();
  std::lock_guard lock(state.mutex);
  if (!state.record) return;
  // Copying the record neither reads the environment again nor creates folders; only the two tags
  // differ.
  auto retagged = std::make_shared<Settings>(*state.record);
  retagged->client_tag = client_tag;
  retagged->project_tag = project_tag;
  state.record = std::move(retagged);
}

namespace detail {

std::string sanitize_tag(std::optional<std::string_view> value, std::string_view default_value) {
  const std::string trimmed = trim_white_space(value.value_or(std::string_view{}));
  if (trimmed.empty()) return std::string(default_value);
  // Upper-casing comes first because lower-case letters count as foreign: "Foo & bar" becomes "FOO
  // & BAR", then "FOO_BAR". A value such as "***" shrinks to "_" and then to nothing, which
  // selects the default.
  const std::string cleaned =
      collapse_and_strip_underscores(replace_foreign_runs(to_upper_full(trimmed)));
  if (cleaned.empty()) return std::string(default_value);
  // Only ASCII is left by now, so cutting by bytes cannot split a character.
  return cleaned.substr(0, MAX_TAG_LENGTH);
}

std::filesystem::path expand_default_root(std::string_view default_root,
                                          const std::optional<std::string>& home) {
  const bool under_home = default_root == "~" || default_root.starts_with("~/");
  if (!under_home) return default_root;
  if (!home || home->empty()) {
    throw std::runtime_error("the runtime root " + std::string(default_root) +
                             " is in the home folder, but HOME is not set; set HOME, or set "
                             "KELM_RUNTIME to the runtime root");
  }
  const std::filesystem::path home_folder(*home);
  if (home_folder.is_relative()) {
    throw std::runtime_error("the runtime root " + std::string(default_root) +
                             " is in the home folder, but HOME is the relative path \"" + *home +
                             "\"; set HOME to an absolute path, or set KELM_RUNTIME to the "
                             "runtime root");
  }
  // Dropping the "~" leaves "/rest", and joining an absolute path would discard home_folder, hence
  // relative_path(). With HOME "/home/u", "~/data" gives "/home/u/data"; "~" and "~/" both give
  // HOME itself.
  const std::filesystem::path below = std::filesystem::path(default_root.substr(1)).relative_path();
  return below.empty() ? home_folder : home_folder / below;
}

std::filesystem::path detect_app_root() {
  const std::string configured = trim_white_space(get_environment("KELM_RUNTIME").value_or(""));
  if (!configured.empty()) return configured;
  if (!DEFAULT_RUNTIME_ROOT.empty()) {
    return expand_default_root(DEFAULT_RUNTIME_ROOT, get_environment("HOME"));
  }
  return std::filesystem::canonical("/proc/self/exe").parent_path();
}

}  // namespace detail

}  // namespace sorvane
