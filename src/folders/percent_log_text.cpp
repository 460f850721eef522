/*
 * Makes text plain ASCII for the log by percent-encoding its other bytes.
 */
#include "folders/percent_log_text.hpp"

namespace sorvane::detail {

std::string percent_log_text(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass as ASCII; 0xC3 becomes
    // "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += HEX[byte >> 4];
      encoded += HEX[byte & 0xF];
    }
  }
  return encoded;
}

}  // namespace sorvane::detail
