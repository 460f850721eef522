#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sorvane::mhl {

// File names are bytes, but a generation is XML 1.0 text in UTF-8. A relative path
// is written as its bytes with '/' between names, except that these are written as
// '%' and two upper-case hex digits, byte by byte:
//   - '%' itself (so every '%' in the text starts an escape);
//   - every byte that is not part of well-formed UTF-8;
//   - the bytes of the characters XML 1.0 cannot carry or a reader would change:
//     C0 controls (tab, LF and CR included) and DEL, U+FFFE and U+FFFF.
// A name that is plain UTF-8 without those is written unchanged.
std::string encode_path(const std::filesystem::path& relative);

// A text that is not a valid encoding: a '%' without two hex digits after it.
class PathEncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The path whose encode_path() is text; throws PathEncodingError.
std::filesystem::path decode_path(std::string_view text);

}  // namespace sorvane::mhl
