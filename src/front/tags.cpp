/*
 * Cleans client and project tags into ASCII words joined by underscores, then spreads them to the
 * process environment and two settings records. normalize_tag does the cleaning for both
 * apply_ui_tags_to_runtime and project_folder_preview, with the same fallbacks, so preview and
 * applied tags agree. Applying goes environment, reload, records, log, in that order. Separately,
 * scan_folder_names and folder_name_list turn the folder names of a blocked scan into a short
 * text.
 */
#include "front/tags.hpp"

#include "core/environment.hpp"
#include "core/settings.hpp"
#include "core/time_stamps.hpp"
#include "core/unicode_text.hpp"
#include "folders/job_settings.hpp"
#include "folders/project_folder_name.hpp"
#include "front/front_log.hpp"

namespace sorvane {

namespace {

constexpr std::size_t MAX_LISTED_FOLDERS = 10;

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_separator(char c) { return c == ' ' || c == '-' || c == '_' || c == '.'; }

// Letters and digits stay; each run of separators becomes one "_" (characters
// dropped in between do not end the run); everything else is dropped.
std::string join_words(std::string_view text) {
  std::string joined;
  bool last_was_separator = false;
  for (char c : text) {
    if (is_ascii_alnum(c)) {
      joined.push_back(c);
      last_was_separator = false;
    } else if (is_separator(c)) {
      if (!last_was_separator) joined.push_back('_');
      last_was_separator = true;
    }
  }
  return joined;
}

// Text made of underscores alone comes back empty, which normalize_tag answers with its fallback:
// a tag "--" reaches here as "_".
std::string strip_and_collapse_underscores(std::string text) {
  const auto first = text.find_first_not_of('_');
  if (first == std::string::npos) return {};
  text = text.substr(first, text.find_last_not_of('_') - first + 1);
  for (auto pos = text.find("__"); pos != std::string::npos; pos = text.find("__")) {
    text.erase(pos, 1);
  }
  return text;
}

}  // namespace

std::string normalize_tag(std::optional<std::string_view> value, std::string_view fallback) {
  const std::string trimmed = trim_white_space(value.value_or(""));
  if (trimmed.empty()) return std::string(fallback);
  // NFKD runs before the non-ASCII bytes are dropped, so an accented letter leaves its base
  // letter: "Café - Norte" becomes "Cafe - Norte" here and "Cafe_Norte" after joining. The second
  // trim removes blanks that the dropping exposed at the ends.
  const std::string ascii = trim_white_space(drop_non_ascii(nfkd(trimmed)));
  std::string cleaned = strip_and_collapse_underscores(join_words(ascii));
  if (cleaned.empty()) return std::string(fallback);
  return cleaned;
}

void set_settings_tags_on_module(SettingsModule module_obj, const std::string& client_tag,
                                 const std::string& project_tag) {
  switch (module_obj) {
    case SettingsModule::settings_module:
      set_current_settings_tags(client_tag, project_tag);
      break;
    case SettingsModule::job_module:
      // The job's record is passed over in silence until the folders module is set up.
      if (folders_module_is_set_up()) job_settings().set_tags(client_tag, project_tag);
      break;
  }
}

AppliedTags apply_ui_tags_to_runtime(std::string_view client_tag, std::string_view project_tag,
                                     TagSource from) {
  AppliedTags tags{normalize_tag(client_tag, "CLIENT"), normalize_tag(project_tag, "PROJECT")};
  // Written before the reload, so that settings read from the environment during it find the
  // cleaned tags.
  set_environment("KELM_CLIENT_TAG", tags.client);
  set_environment("KELM_PROJECT_TAG", tags.project);

  try {
    reload_settings();
  } catch (...) {
    // The tags still reach both records below; the next scan reports a broken tree.
  }
  // Runs after the reload, so the cleaned tags are written last even if the reload brought in
  // others.
  for (SettingsModule module_obj : {SettingsModule::settings_module, SettingsModule::job_module}) {
    try {
      set_settings_tags_on_module(module_obj, tags.client, tags.project);
    } catch (...) {
      // Each record is written on its own; one failing does not hold back the other.
    }
  }

  write_system_log("INFO", from.module,
                   "TAGS_APPLIED client=" + tags.client + " project=" + tags.project +
                       " source=" + std::string(from.source));
  return tags;
}

std::string project_folder_preview(std::string_view client_tag, std::string_view project_tag) {
  // The stamp is taken at this call, so a run started later may get another name.
  return project_folder_name(normalize_tag(client_tag, "CLIENT"),
                             normalize_tag(project_tag, "PROJECT"), folder_stamp());
}

std::string scan_folder_names(const ScanResult& scan_result) {
  if (!scan_result.blocked) return "unknown";
  std::vector<std::string> names;
  names.reserve(scan_result.folders.size());
  for (const auto& folder : scan_result.folders) names.push_back(folder.filename().native());
  return folder_name_list(names);
}

std::string folder_name_list(const std::vector<std::string>& names) {
  std::string list;
  std::size_t listed = 0;
  for (const std::string& raw_name : names) {
    const std::string name = trim_white_space(raw_name);
    if (name.empty()) continue;
    if (listed > 0) list += ",";
    list += name;
    // Blank names were skipped above without being counted, so they use up none of the ten places.
    if (++listed == MAX_LISTED_FOLDERS) break;
  }
  return listed == 0 ? "unknown" : list;
}

}  // namespace sorvane
