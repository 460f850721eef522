/*
 * Supplies the list of sub-folders for a new project, built from the category table.
 */
#include "folders/project_layout.hpp"

#include "core/file_categories.hpp"

namespace sorvane::detail {

const std::vector<std::string_view>& project_subfolders() {
  // Built once, at the first call. The views own no text, so the category names must outlive the
  // list.
  static const std::vector<std::string_view> subfolders = [] {
    std::vector<std::string_view> folders;
    for (const FileCategory& category : CATEGORY_MAP()) folders.push_back(category.folder);
    folders.push_back(OTHER_FILES_FOLDER);
    folders.push_back(PROJECT_LOGS_FOLDER);
    folders.push_back(BACKUP_FOLDER);
    return folders;
  }();
  return subfolders;
}

}  // namespace sorvane::detail
