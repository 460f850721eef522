#pragma once

#include <filesystem>
#include <functional>

#include "fileops/file_ops.hpp"
#include "fileops/file_ops_options.hpp"

namespace sorvane::detail {

// Tries the caller's candidate names, attempt 0, 1, 2, ..., until claim takes
// one; claim returns false when its candidate already exists. Returns the name
// that was claimed.
std::filesystem::path claim_free_name(
    const NameCandidates& names, const FileOpsOptions& options,
    const std::function<bool(const std::filesystem::path& candidate)>& claim);

}  // namespace sorvane::detail
