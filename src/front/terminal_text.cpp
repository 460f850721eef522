/*
 * Makes text fit to print by walking it one UTF-8 character at a time. Both functions step over a
 * malformed byte singly, so decoding picks up again at the next byte and the loops always end.
 */
#include "front/terminal_text.hpp"

#include "core/unicode_text.hpp"

namespace sorvane {
namespace {

bool steers_terminal(char32_t c) {
  const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
  const bool bidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
                    c == 0x200F || c == 0x061C;
  return control || bidi;
}

}  // namespace

std::string terminal_safe(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  while (!text.empty()) {
    const auto decoded = first_utf8_char(text);
    if (!decoded) {
      safe += '?';
      text.remove_prefix(1);
      continue;
    }
    if (!steers_terminal(decoded->code_point)) safe.append(text.substr(0, decoded->length));
    text.remove_prefix(decoded->length);
  }
  return safe;
}

std::string shorten(std::string_view text, std::size_t max_chars) {
  constexpr std::string_view ellipsis = "...";
  std::size_t chars = 0;
  std::size_t cut = 0;  // byte offset after max_chars - 3 code points
  for (std::size_t at = 0; at < text.size(); ++chars) {
    // Taken before the step, so cut lands on a character boundary: with max_chars 8, "abcdefghij"
    // is cut at 5 and gives "abcde...".
    if (chars + ellipsis.size() == max_chars) cut = at;
    const auto decoded = first_utf8_char(text.substr(at));
    at += decoded ? decoded->length : 1;
  }
  if (chars <= max_chars) return std::string(text);
  // No room for the whole ellipsis: a limit of 2 gives "..", and 0 an empty string.
  if (max_chars < ellipsis.size()) return std::string(ellipsis.substr(0, max_chars));
  return std::string(text.substr(0, cut)) + std::string(ellipsis);
}

}  // namespace sorvane
