#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "fileops/unique_fd.hpp"
#include "folders/placement.hpp"
#include "folders/sender_check.hpp"

namespace sorvane::detail {

// One ingest file on its way through the threads of its filing: its category
// copy on each destination made (and checked) but not yet named, then named, or
// why that failed.
struct PreparedFile {
  std::size_t index = 0;  // in the batch
  std::filesystem::path file;
  std::string_view category;
  std::vector<Placement> placements;  // in the order of the batch's destinations
  std::exception_ptr failure;
  UniqueFd source;                      // the ingest file the copies read, once named
  std::optional<SenderVerdict> sender;  // for a file a hash list of the batch names
};

}  // namespace sorvane::detail
