/*
 * Walks the candidate names in order; claim itself decides whether a name is free, so no earlier
 * check can go stale.
 */
#include "fileops/free_name.hpp"

#include <cstddef>

namespace sorvane::detail {

std::filesystem::path claim_free_name(
    const NameCandidates& names, const FileOpsOptions& options,
    const std::function<bool(const std::filesystem::path& candidate)>& claim) {
  // Without a limit on attempts, only a successful claim or an exception ends the loop.
  for (std::size_t attempt = 0;; ++attempt) {
    std::filesystem::path candidate = names(attempt);
    if (options.before_claim) options.before_claim(candidate);
    if (claim(candidate)) return candidate;
  }
}

}  // namespace sorvane::detail
