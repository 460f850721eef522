#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace sorvane::detail {

// The folders of a list separated by ':' (as PATH is), empty or blank parts left out and
// each made absolute against the working folder, in the order given.
std::vector<std::filesystem::path> split_mirror_list(std::string_view list);

// KELM_MIRRORS, split; none when it is unset or empty.
std::vector<std::filesystem::path> mirrors_from_environment();

// Makes mirror/project_folder_name/ (kept when it is there: a later batch of
// the same day) with the project folder's subfolders but the backup, and
// returns it. The mirror folder itself must exist: a drive gone leaves a bare
// mount point, on which nothing is made.
std::filesystem::path make_mirror_folder(const std::filesystem::path& mirror,
                                         const std::filesystem::path& project_folder_name);

}  // namespace sorvane::detail
