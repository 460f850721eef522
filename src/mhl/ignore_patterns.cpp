/*
 * Compares names exactly, case included; one matching component anywhere along a path leaves the
 * whole path out.
 */
#include "mhl/ignore_patterns.hpp"

namespace sorvane::mhl {

bool is_ignored_name(std::string_view name) {
  return name == ".DS_Store" || name == HISTORY_FOLDER;
}

bool is_ignored_path(const std::filesystem::path& relative) {
  for (const auto& name : relative) {
    if (is_ignored_name(name.native())) return true;
  }
  return false;
}

}  // namespace sorvane::mhl
