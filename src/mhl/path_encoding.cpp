/*
 * Turns path bytes into text an XML file can hold, and back. for_each_part() splits the bytes into
 * carried characters and single other bytes; both the test for plain text and the percent encoder
 * run on it, so they agree on what needs escaping. path_text() picks the form and returns a flag
 * that path_of_text() needs to reverse it, since a plain name may itself contain '%'.
 */
#include "mhl/path_encoding.hpp"

#include <cstdint>

#include "core/unicode_text.hpp"
#include "mhl/hex_text.hpp"

namespace sorvane::mhl {
namespace {

bool xml_carries(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n';
  return c != 0xFFFE && c != 0xFFFF;
}

// Walks text character by character: a well-formed carried character is handed
// over with its bytes, anything else byte by byte with carried = false.
template <typename Visit>
void for_each_part(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const auto character = first_utf8_char(text);
    if (character && xml_carries(character->code_point)) {
      visit(text.substr(0, character->length), true);
      text.remove_prefix(character->length);
    } else {
      visit(text.substr(0, 1), false);
      text.remove_prefix(1);
    }
  }
}

}  // namespace

bool is_carried_as_is(std::string_view bytes) {
  bool carried = true;
  for_each_part(bytes, [&](std::string_view, bool part_carried) { carried &= part_carried; });
  return carried;
}

std::string percent_encoded(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for_each_part(bytes, [&](std::string_view part, bool carried) {
    // '%' is escaped too, so that each '%' in the result starts an escape: "5%" and a carriage
    // return become "5%25%0D". A part that is not carried is one byte long, so part[0] is all of
    // it.
    if (carried && part != "%") {
      text += part;
    } else {
      text += '%';
      append_hex_byte(text, static_cast<std::uint8_t>(part[0]), HexCase::upper);
    }
  });
  return text;
}

std::string percent_decoded(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    // Both digits must lie inside the text: for "%4", i + 2 is 2 and the size is 2, so the escape
    // is incomplete.
    const bool complete = i + 2 < text.size();
    const int high = complete ? hex_digit_value(text[i + 1]) : -1;
    const int low = complete ? hex_digit_value(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      throw PathEncodingError("bad escape at character " + std::to_string(i + 1) + " of \"" +
                              std::string(text) + "\"");
    }
    bytes += static_cast<char>(high * 16 + low);
    // Moves to the second digit; the loop's own step then passes it.
    i += 2;
  }
  return bytes;
}

PathText path_text(const std::filesystem::path& relative) {
  std::string bytes = relative.generic_string();
  if (is_carried_as_is(bytes)) return {std::move(bytes), false};
  return {percent_encoded(bytes), true};
}

std::filesystem::path path_of_text(std::string_view text, bool percent_form) {
  if (!percent_form) return std::filesystem::path(std::string(text));
  return std::filesystem::path(percent_decoded(text));
}

// The flag is dropped, so this text is for display and cannot be turned back into a path reliably.
std::string readable_path(const std::filesystem::path& path) { return path_text(path).text; }

}  // namespace sorvane::mhl
