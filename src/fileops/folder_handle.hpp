#pragma once

#include <filesystem>

#include "fileops/unique_fd.hpp"

namespace sorvane::detail {

// Opens a target folder once, so that every step of an operation works in the
// same folder even if its path changes meanwhile.
UniqueFd open_folder(const std::filesystem::path& dir);

// Makes the folder's entries durable. A file system that cannot sync folders
// (EINVAL) is accepted as it is.
void sync_folder(int dir_fd, const std::filesystem::path& dir);

}  // namespace sorvane::detail
