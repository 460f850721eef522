/*
 * Walks the numbered variants of a name and leaves the existence test to claim, so taking a name
 * and finding it free are one step.
 */
#include "folders/free_name.hpp"

#include <cstddef>

#include "folders/file_name.hpp"

namespace sorvane::detail {

std::filesystem::path claim_free_name(
    const std::filesystem::path& name, const FileOpsOptions& options,
    const std::function<bool(const std::filesystem::path& candidate)>& claim) {
  const FileName parts = split_file_name(name);
  // Has no upper bound: it ends when claim returns true or a callback throws.
  for (std::size_t n = 0;; ++n) {
    std::filesystem::path candidate = dup_name(parts, n);
    if (options.before_claim) options.before_claim(candidate);
    if (claim(candidate)) return candidate;
  }
}

}  // namespace sorvane::detail
