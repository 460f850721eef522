#pragma once

#include <string_view>
#include <vector>

namespace sorvane::detail {

// The folder of a project that keeps the originals, and the one that keeps the
// copy of the job log.
inline constexpr std::string_view BACKUP_FOLDER = "__FILES_BACKUP";
inline constexpr std::string_view PROJECT_LOGS_FOLDER = "logs";

// Every folder a new project folder starts with, in the order they are made: one
// a file category (in the category table's order), the one for other files, the
// logs and the backup.
const std::vector<std::string_view>& project_subfolders();

}  // namespace sorvane::detail
