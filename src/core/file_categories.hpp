#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>

namespace sorvane {

// Extensions in lower case, with the leading dot. No extension is in two sets.
using ExtensionSet = std::set<std::string, std::less<>>;

const ExtensionSet& VIDEO_EXTENSIONS();  // 18
const ExtensionSet& LUT_EXTENSIONS();    // 15
const ExtensionSet& IMAGE_EXTENSIONS();  // 30
const ExtensionSet& RAW_EXTENSIONS();    // 39
const ExtensionSet& AUDIO_EXTENSIONS();  // 47

struct FileCategory {
  std::string_view folder;         // "_VIDEOS"
  const ExtensionSet& extensions;  // VIDEO_EXTENSIONS()
};

// Consulted in this order: _VIDEOS, _LUTS, _IMAGES, _RAW, _AUDIO.
const std::array<FileCategory, 5>& CATEGORY_MAP();

inline constexpr std::string_view OTHER_FILES_FOLDER = "_FILES";

// ".MOV" -> "_VIDEOS"; an extension in no set (or empty) -> "_FILES".
std::string_view classify_extension(std::string_view ext);

}  // namespace sorvane
