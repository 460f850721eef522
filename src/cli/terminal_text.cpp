/*
 * Makes text of unknown origin fit to print on one terminal line and trims it to a length. Both
 * public functions walk the bytes through the same UTF-8 decoder and step over a malformed byte as
 * one character, so replacing bad bytes by '?' does not change the count that the trimming works
 * with. No state is kept between calls.
 */
#include "cli/terminal_text.hpp"

#include <cstdint>
#include <optional>

namespace sorvane::cli {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// One well-formed UTF-8 sequence at the start of text (no overlongs, no surrogates).
std::optional<Decoded> decode_one(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // The first byte is read without a size check, so text must not be empty; both callers make sure
  // of that in their loop conditions.
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t code_point = 0;
  // The smallest code point that needs this length: E0 80 80 decodes to 0, below 0x800, and is
  // refused as overlong.
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  if (code_point < minimum || code_point > 0x10FFFF) return std::nullopt;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return std::nullopt;
  return Decoded{code_point, length};
}

// Judges decoded code points, so a control from 0x80 to 0x9F is caught in its two-byte form too
// (C2 9B is 0x9B). The bidi marks are included because they can reorder the text shown around
// them.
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
    const auto decoded = decode_one(text);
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
    // Ten ASCII letters with max_chars 8 set cut at 5, giving five letters and "...". The offset
    // falls between sequences, so no character is split.
    if (chars + ellipsis.size() == max_chars) cut = at;
    const auto decoded = decode_one(text.substr(at));
    at += decoded ? decoded->length : 1;
  }
  if (chars <= max_chars) return std::string(text);
  if (max_chars < ellipsis.size()) return std::string(ellipsis.substr(0, max_chars));
  return std::string(text.substr(0, cut)) + std::string(ellipsis);
}

}  // namespace sorvane::cli
