#pragma once

#include <string>
#include <string_view>

namespace sorvane::detail {

inline constexpr std::string_view NON_ASCII_TEXT_PLACEHOLDER = "[NON_ASCII_TEXT_OMITTED]";

// ASCII text unchanged (control characters included; the log writer escapes
// them), anything else the placeholder. Bytes that are not UTF-8 count as non-ASCII.
std::string safe_log_text(std::string_view value);

}  // namespace sorvane::detail
