#pragma once

#include <filesystem>
#include <string>

#include "fileops/file_state.hpp"
#include "fileops/staged_file.hpp"
#include "fileops/unique_fd.hpp"

namespace sorvane::detail {

// What a prepared copy holds until it is published: the unnamed copy in its
// folder, the source it was made from (and the descriptor it was read through)
// and the states both had.
struct PreparedCopyParts {
  StagedFile staged;
  std::filesystem::path source;
  UniqueFd source_fd;
  FileState copy{};
  FileState copied_source{};
  std::string digest;           // with a check: what the source's bytes gave
  bool unread_back = false;     // checked, and the copy is still to be read back
  bool shared_extents = false;  // a clone of the source (see StagedCopy)
};

}  // namespace sorvane::detail
