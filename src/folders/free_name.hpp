#pragma once

#include <filesystem>
#include <functional>

#include "folders/file_ops_options.hpp"

namespace sorvane::detail {

// Tries the names of the "__DUP{n}" rule for name, n = 0, 1, 2, ..., until
// claim takes one; claim returns false when its candidate already exists.
// Returns the name that was claimed.
std::filesystem::path claim_free_name(
    const std::filesystem::path& name, const FileOpsOptions& options,
    const std::function<bool(const std::filesystem::path& candidate)>& claim);

}  // namespace sorvane::detail
