/*
 * Converts between single hex digits and numbers without keeping state; a byte gives its high four
 * bits first, so 0xA5 becomes "a5" or "A5".
 */
#include "mhl/hex_text.hpp"

namespace sorvane::mhl {

int hex_digit_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

void append_hex_byte(std::string& text, std::uint8_t byte, HexCase letters) {
  const char* digits = letters == HexCase::lower ? "0123456789abcdef" : "0123456789ABCDEF";
  text += digits[byte >> 4];
  text += digits[byte & 0x0F];
}

}  // namespace sorvane::mhl
