#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "folders/scan.hpp"

// The front end's tag rule and how cleaned tags reach the settings records.
// Shared by the window and the technical launcher; no Qt here.
namespace sorvane {

// Keeps letter case, NFKD with non-ASCII dropped, blanks/-/_/. to one "_".
std::string normalize_tag(std::optional<std::string_view> value, std::string_view fallback);

struct AppliedTags {
  std::string client;
  std::string project;
};

// Who applied the tags: the module name and source word of the TAGS_APPLIED line.
struct TagSource {
  std::string_view module;
  std::string_view source;
};
inline constexpr TagSource TAGS_FROM_WINDOW{"ui_controller", "ui"};
inline constexpr TagSource TAGS_FROM_LAUNCHER{"cli", "cli"};

// Cleans both tags, writes KELM_CLIENT_TAG/KELM_PROJECT_TAG, reloads settings,
// writes the tags into both settings records and logs TAGS_APPLIED.
AppliedTags apply_ui_tags_to_runtime(std::string_view client_tag, std::string_view project_tag,
                                     TagSource from = TAGS_FROM_WINDOW);

enum class SettingsModule { settings_module, job_module };
void set_settings_tags_on_module(SettingsModule module_obj, const std::string& client_tag,
                                 const std::string& project_tag);

// "{client}_{project}_{folder stamp now}" from the tags cleaned by normalize_tag:
// the name a run started now would create. Throws ProjectFolderNameRefused, as
// the job would, when the cleaned tags cannot name a folder.
std::string project_folder_preview(std::string_view client_tag, std::string_view project_tag);

// "a,b,c" (first 10 names) for a blocked scan, otherwise "unknown".
std::string scan_folder_names(const ScanResult& scan_result);

// The list scan_folder_names makes, from the folder names alone: the first 10
// names that are not blank once trimmed, joined by ","; "unknown" when none is.
std::string folder_name_list(const std::vector<std::string>& names);

}  // namespace sorvane
