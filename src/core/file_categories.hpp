#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>

namespace sorvane {

struct FileCategory {
  std::string_view folder;                        // "_VIDEOS"
  std::set<std::string, std::less<>> extensions;  // lower case, with the leading dot
};

// Consulted in this order: _VIDEOS, _LUTS, _IMAGES, _RAW, _AUDIO.
const std::array<FileCategory, 5>& CATEGORY_MAP();

inline constexpr std::string_view OTHER_FILES_FOLDER = "_FILES";

// ".MOV" -> "_VIDEOS"; an extension in no set (or empty) -> "_FILES".
std::string_view classify_extension(std::string_view ext);

}  // namespace sorvane
