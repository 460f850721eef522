#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace sorvane::detail {

// The folders of a list separated by ':' (as PATH is), empty parts left out and
// each made absolute against the working folder, in the order given.
std::vector<std::filesystem::path> split_mirror_list(std::string_view list);

// KELM_MIRRORS, split; none when it is unset or empty.
std::vector<std::filesystem::path> mirrors_from_environment();

}  // namespace sorvane::detail
