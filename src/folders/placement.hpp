#pragma once

#include <cstddef>
#include <optional>

#include "fileops/prepared_copy.hpp"

namespace sorvane::detail {

// One file's category copy on one destination of its batch: made (and checked)
// in an unnamed file of the category folder, then named.
struct Placement {
  std::size_t destination = 0;  // in Batch::destinations
  std::optional<PreparedCopy> copy;
  std::optional<CopiedFile> named;
};

}  // namespace sorvane::detail
