/*
 * Turns a colon-separated setting into absolute mirror paths and makes a batch's folder inside a
 * mirror. The two halves are independent: splitting does not check that a folder exists.
 */
#include "folders/mirror_folders.hpp"

#include <optional>
#include <string>

#include "core/environment.hpp"
#include "folders/project_layout.hpp"

namespace sorvane::detail {

std::vector<std::filesystem::path> split_mirror_list(std::string_view list) {
  std::vector<std::filesystem::path> mirrors;
  while (!list.empty()) {
    // For "/a::/b" this yields "/a", an empty part that is skipped, then "/b". The last part has
    // no colon, so substr takes the rest and the loop breaks.
    const std::size_t colon = list.find(':');
    const std::string_view part = list.substr(0, colon);
    // A part of blanks only is no folder anyone names (a variable set to " ").
    if (part.find_first_not_of(" \t") != std::string_view::npos) {
      mirrors.push_back(std::filesystem::absolute(std::filesystem::path(part)));
    }
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return mirrors;
}

std::vector<std::filesystem::path> mirrors_from_environment() {
  const std::optional<std::string> value = get_environment("KELM_MIRRORS");
  return value ? split_mirror_list(*value) : std::vector<std::filesystem::path>{};
}

std::filesystem::path make_mirror_folder(const std::filesystem::path& mirror,
                                         const std::filesystem::path& project_folder_name) {
  const std::filesystem::path root = mirror / project_folder_name;
  // Makes one level only, so a missing mirror throws instead of being created. An existing folder
  // is accepted, which lets a later batch reuse it.
  std::filesystem::create_directory(root);
  for (std::string_view subfolder : project_subfolders()) {
    if (subfolder != BACKUP_FOLDER) std::filesystem::create_directory(root / subfolder);
  }
  return root;
}

}  // namespace sorvane::detail
