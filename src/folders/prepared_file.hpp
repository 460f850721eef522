#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>

#include "fileops/prepared_copy.hpp"

namespace sorvane::detail {

// One ingest file between the two halves of its filing: its category copy made
// (and checked) but not yet named, or why that failed.
struct PreparedFile {
  std::size_t index = 0;  // in the batch
  std::filesystem::path file;
  std::string_view category;
  std::optional<PreparedCopy> copy;
  std::exception_ptr failure;
};

}  // namespace sorvane::detail
