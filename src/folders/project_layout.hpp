#pragma once

#include <array>
#include <string_view>

namespace sorvane::detail {

// The folder of a project that keeps the originals, and the one that keeps the
// copy of the job log.
inline constexpr std::string_view BACKUP_FOLDER = "__FILES_BACKUP";
inline constexpr std::string_view PROJECT_LOGS_FOLDER = "logs";

// Every folder a new project folder starts with, in the order they are made.
inline constexpr std::array<std::string_view, 8> PROJECT_SUBFOLDERS = {
    "_VIDEOS", "_LUTS", "_IMAGES", "_RAW", "_AUDIO", "_FILES", PROJECT_LOGS_FOLDER, BACKUP_FOLDER};

}  // namespace sorvane::detail
