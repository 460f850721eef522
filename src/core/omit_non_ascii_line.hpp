#pragma once

#include <string_view>

namespace sorvane {

inline constexpr std::string_view NON_ASCII_LOG_PLACEHOLDER = "[NON_ASCII_LOG_MESSAGE_OMITTED]";

// The core writer's rule for a whole line: the line as it is when it is all
// ASCII, otherwise the placeholder alone in its place. A byte that is not UTF-8
// counts as non-ASCII. The result views either line or the placeholder.
std::string_view omit_non_ascii_line(std::string_view line);

}  // namespace sorvane
