#pragma once

#include <string>
#include <string_view>

// Unicode services over UTF-8 byte strings, backed by ICU. Bytes that are not
// valid UTF-8 are never white space and pass through trimming untouched.
namespace sorvane {

// Removes leading and trailing characters with the Unicode White_Space property.
std::string trim_white_space(std::string_view text);

// Full Unicode case mapping ("straße" -> "STRASSE"), locale independent.
std::string to_upper_full(std::string_view text);
std::string to_lower_full(std::string_view text);

// Compatibility decomposition (NFKD).
std::string nfkd(std::string_view text);

bool is_ascii(std::string_view text);

// Keeps only the bytes below 0x80.
std::string drop_non_ascii(std::string_view text);

}  // namespace sorvane
