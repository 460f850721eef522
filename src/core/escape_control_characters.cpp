/*
 * Copies text byte by byte and writes control bytes as hex escapes, so a tab becomes \x09; bytes
 * from 0x80 up pass unchanged, which keeps UTF-8 whole.
 */
#include "core/escape_control_characters.hpp"

namespace sorvane {

std::string escape_control_characters(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size() + 1);  // room for the LF a log record adds
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      escaped += "\\x";
      escaped += HEX[byte >> 4];
      escaped += HEX[byte & 0x0F];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace sorvane
