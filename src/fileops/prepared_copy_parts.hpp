#pragma once

#include <filesystem>
#include <string>

#include "fileops/file_state.hpp"
#include "fileops/staged_file.hpp"

namespace sorvane::detail {

// What a prepared copy holds until it is published: the unnamed copy in its
// folder, the source it was made from and the states both had.
struct PreparedCopyParts {
  StagedFile staged;
  std::filesystem::path source;
  FileState copy{};
  FileState copied_source{};
  std::string digest;        // with a check: what the source's bytes gave
  bool unread_back = false;  // checked, and the copy is still to be read back
};

}  // namespace sorvane::detail
