#include "mhl/path_encoding.hpp"

#include <cstdint>

namespace sorvane::mhl {
namespace {

// Length of the well-formed UTF-8 sequence at the start of text and its code
// point, or 0 when the first byte does not start one.
std::size_t utf8_sequence(std::string_view text, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t first = byte(0);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (first < 0x80) {
    code_point = first;
    return 1;
  } else if ((first & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, code_point = first & 0x1F;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, code_point = first & 0x0F;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, code_point = first & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (code_point < minimum || code_point > 0x10FFFF || surrogate) return 0;
  return length;
}

bool written_as_is(char32_t code_point) {
  if (code_point < 0x20 || code_point == 0x7F || code_point == '%') return false;
  return code_point != 0xFFFE && code_point != 0xFFFF;
}

void append_escaped(std::string& text, std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    text += '%';
    text += DIGITS[byte >> 4];
    text += DIGITS[byte & 0x0F];
  }
}

int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

}  // namespace

std::string encode_path(const std::filesystem::path& relative) {
  const std::string bytes = relative.generic_string();
  std::string text;
  text.reserve(bytes.size());
  std::string_view rest = bytes;
  while (!rest.empty()) {
    char32_t code_point = 0;
    const std::size_t length = utf8_sequence(rest, code_point);
    if (length == 0) {
      append_escaped(text, rest.substr(0, 1));
      rest.remove_prefix(1);
      continue;
    }
    if (written_as_is(code_point)) {
      text += rest.substr(0, length);
    } else {
      append_escaped(text, rest.substr(0, length));
    }
    rest.remove_prefix(length);
  }
  return text;
}

std::filesystem::path decode_path(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    const bool complete = i + 2 < text.size();
    const int high = complete ? hex_value(text[i + 1]) : -1;
    const int low = complete ? hex_value(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      throw PathEncodingError("bad escape at character " + std::to_string(i + 1) + " of \"" +
                              std::string(text) + "\"");
    }
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return bytes;
}

}  // namespace sorvane::mhl
