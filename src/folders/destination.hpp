#pragma once

#include <filesystem>

#include "folders/checked_filing.hpp"

namespace sorvane::detail {

// One place a batch is filed to: a project folder with the category folders,
// and the checks and history generation of what the job places there. The first
// destination of a batch is the project folder under 10_PROCESSED, which also
// holds the originals in __FILES_BACKUP.
struct Destination {
  std::filesystem::path project_root;
  CheckedFiling* checked = nullptr;  // null when copies are not checked
};

}  // namespace sorvane::detail
