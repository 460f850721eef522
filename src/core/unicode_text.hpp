#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Unicode services over UTF-8 byte strings, backed by ICU. File names and
// environment values are bytes, so every function here accepts any byte string:
// bytes that are not part of a well-formed UTF-8 sequence are never white space,
// and case mapping and decomposition copy them through unchanged (they stay
// non-ASCII, so callers that keep only ASCII drop them later).
namespace sorvane {

// Removes leading and trailing characters with the Unicode White_Space property.
std::string trim_white_space(std::string_view text);

// Removes trailing characters with the Unicode White_Space property only.
std::string trim_trailing_white_space(std::string_view text);

// Full Unicode case mapping ("straße" -> "STRASSE"), with the root locale.
std::string to_upper_full(std::string_view text);
std::string to_lower_full(std::string_view text);

// Compatibility decomposition (NFKD).
std::string nfkd(std::string_view text);

bool is_ascii(std::string_view text);

// One character of well-formed UTF-8 (no overlong forms, no surrogates, nothing
// past U+10FFFF): its code point and its length in bytes.
struct Utf8Char {
  char32_t code_point;
  std::size_t length;
};

// The character at the start of text, or nullopt when its first byte does not
// start a well-formed sequence (or text is empty).
std::optional<Utf8Char> first_utf8_char(std::string_view text);

// Keeps only the bytes below 0x80.
std::string drop_non_ascii(std::string_view text);

}  // namespace sorvane
