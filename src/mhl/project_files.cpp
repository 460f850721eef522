#include "mhl/project_files.hpp"

#include <sys/stat.h>

#include <system_error>

#include "mhl/ignore_patterns.hpp"

namespace sorvane::mhl {

void each_project_file(const std::filesystem::path& folder,
                       const std::function<bool(const std::filesystem::directory_entry&)>& each) {
  std::error_code error;
  auto walk = std::filesystem::recursive_directory_iterator(
      folder, std::filesystem::directory_options::skip_permission_denied, error);
  for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
    const std::filesystem::directory_entry& entry = *walk;
    if (is_ignored_name(entry.path().filename().native())) {
      if (entry.is_directory()) walk.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    if (!each(entry)) return;
  }
}

std::size_t look_up_every_file(const std::filesystem::path& folder, const std::stop_token& stop) {
  std::size_t looked_up = 0;
  each_project_file(folder, [&](const std::filesystem::directory_entry& entry) {
    if (stop.stop_requested()) return false;
    // The listing gave the type; reading the entry is what the later open needs.
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) == 0) ++looked_up;
    return true;
  });
  return looked_up;
}

}  // namespace sorvane::mhl
