#pragma once

#include <array>
#include <filesystem>
#include <string_view>

namespace sorvane::mhl {

// The history folder at the root of a project folder and its chain file.
inline constexpr std::string_view HISTORY_FOLDER = "ascmhl";
inline constexpr std::string_view CHAIN_FILE_NAME = "ascmhl_chain.xml";

// What a generation says it leaves out, in its <ignore> list.
inline constexpr std::array<std::string_view, 3> IGNORE_PATTERNS = {".DS_Store", "ascmhl",
                                                                    "ascmhl/"};

// Whether a name is left out of histories: ".DS_Store" files and "ascmhl" folders.
bool is_ignored_name(std::string_view name);

// Whether any name along a relative path is left out.
bool is_ignored_path(const std::filesystem::path& relative);

}  // namespace sorvane::mhl
