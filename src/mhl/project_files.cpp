/*
 * Walks a project folder for its regular files, and uses that walk to look up each file ahead of
 * its opening.
 */
#include "mhl/project_files.hpp"

#include <sys/stat.h>

#include <system_error>

#include "mhl/ignore_patterns.hpp"

namespace sorvane::mhl {

void each_project_file(const std::filesystem::path& folder, const EachProjectFile& each) {
  // The walk's paths are folder's text followed by the names below it.
  const std::string& prefix = folder.native();
  // "/vol/day1" has 9 characters and gets 1 more for the '/', so "/vol/day1/A/b.mov" is handed on
  // as "A/b.mov".
  const std::size_t prefix_size = prefix.size() + (prefix.ends_with('/') ? 0 : 1);
  std::error_code error;
  auto walk = std::filesystem::recursive_directory_iterator(
      folder, std::filesystem::directory_options::skip_permission_denied, error);
  for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
    const std::filesystem::directory_entry& entry = *walk;
    if (is_ignored_name(entry.path().filename().native())) {
      // Must come before the loop's increment, which would otherwise enter the folder.
      if (entry.is_directory()) walk.disable_recursion_pending();
      continue;
    }
    // is_regular_file() follows links, so a link to a file needs its own test.
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    if (!each(entry, std::string_view(entry.path().native()).substr(prefix_size))) return;
  }
}

std::size_t look_up_every_file(const std::filesystem::path& folder, const std::stop_token& stop) {
  std::size_t looked_up = 0;
  each_project_file(folder, [&](const std::filesystem::directory_entry& entry, std::string_view) {
    if (stop.stop_requested()) return false;
    // The listing gave the type; reading the entry is what the later open needs.
    struct stat info {};
    // A file that cannot be looked up is not counted, but the walk goes on.
    if (::lstat(entry.path().c_str(), &info) == 0) ++looked_up;
    return true;
  });
  return looked_up;
}

}  // namespace sorvane::mhl
