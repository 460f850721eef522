#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>

#include "fileops/prepared_copy.hpp"

namespace sorvane::detail {

// One ingest file on its way through the threads of its filing: its category
// copy made (and checked) but not yet named, then named, or why either failed.
struct PreparedFile {
  std::size_t index = 0;  // in the batch
  std::filesystem::path file;
  std::string_view category;
  std::optional<PreparedCopy> copy;
  std::exception_ptr failure;
  std::optional<CopiedFile> named;  // the category copy, once named
  UniqueFd source;                  // the ingest file the copy read, once named
};

}  // namespace sorvane::detail
