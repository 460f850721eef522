/*
 * Trims, re-cases, decomposes and filters UTF-8 byte strings with the help of ICU. Trimming and
 * transforming walk the text through step_at, which reports an ill-formed sequence as a negative
 * code point, so such bytes are neither trimmed nor handed to ICU. Case mapping has a byte-wise
 * shortcut for ASCII text and otherwise shares transform_well_formed_runs with nfkd. Functions
 * that walk a whole text by int32_t offsets call check_size first.
 */
#include "core/unicode_text.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <stdexcept>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace sorvane {

namespace {

// One step through the text: the code point at offset (negative for an
// ill-formed byte) and the offset just past it.
struct Step {
  UChar32 code_point;
  int32_t next;
};

// Needs offset to be below the text's size. U8_NEXT is a macro that advances offset itself, by at
// least one byte even on ill-formed input, so loops that continue from next come to an end.
Step step_at(std::string_view text, int32_t offset) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  UChar32 c = 0;
  U8_NEXT(bytes, offset, length, c);
  return {c, offset};
}

bool is_white_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

// Offset of the first byte that is not white space.
int32_t leading_white_space_end(std::string_view text) {
  int32_t offset = 0;
  while (offset < static_cast<int32_t>(text.size())) {
    const Step step = step_at(text, offset);
    if (!is_white_space(step.code_point)) break;
    offset = step.next;
  }
  return offset;
}

// Offset just past the last character that is not white space.
int32_t trailing_white_space_start(std::string_view text) {
  // Walks forward and remembers the end of the last kept character, so inner white space survives:
  // for "a b  " kept_end goes 1, 3 and stays 3. Text that is all white space gives 0.
  int32_t offset = 0;
  int32_t kept_end = 0;
  while (offset < static_cast<int32_t>(text.size())) {
    const Step step = step_at(text, offset);
    if (!is_white_space(step.code_point)) kept_end = step.next;
    offset = step.next;
  }
  return kept_end;
}

// The limit, 536,870,911 bytes, keeps the casts from size_t to int32_t in range.
void check_size(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
    throw std::length_error("text too long for Unicode processing");
  }
}

// Applies a transformation to every well-formed UTF-8 run of the text and copies
// ill-formed bytes through unchanged, so arbitrary bytes never reach ICU as
// replacement characters and never make the transformation fail.
template <typename Transform>
std::string transform_well_formed_runs(std::string_view text, Transform transform) {
  check_size(text);
  std::string result;
  result.reserve(text.size());
  int32_t run_start = 0;
  int32_t offset = 0;
  const auto flush = [&](int32_t run_end) {
    // Nothing is pending when the text starts with an ill-formed byte or two of them are adjacent.
    if (run_end == run_start) return;
    const auto run = text.substr(static_cast<std::size_t>(run_start),
                                 static_cast<std::size_t>(run_end - run_start));
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(run.data(), static_cast<int32_t>(run.size())));
    // toUTF8String appends to result, which keeps runs and copied bytes in their original order.
    transform(unicode).toUTF8String(result);
  };
  while (offset < static_cast<int32_t>(text.size())) {
    const Step step = step_at(text, offset);
    // For "a", 0xFF, "b" the walk flushes "a" at offset 1, copies the bad byte and restarts the
    // run at 2; the flush after the loop emits "b".
    if (step.code_point < 0) {
      flush(offset);
      result.append(text.substr(static_cast<std::size_t>(offset),
                                static_cast<std::size_t>(step.next - offset)));
      run_start = step.next;
    }
    offset = step.next;
  }
  flush(offset);
  return result;
}

// ICU owns the returned instance, so callers must not delete it.
const icu::Normalizer2& nfkd_normalizer() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKDInstance(status);
  if (U_FAILURE(status) || normalizer == nullptr) {
    throw std::runtime_error(std::string("ICU NFKD normalizer unavailable: ") +
                             u_errorName(status));
  }
  return *normalizer;
}

// Full case mapping of ASCII text is the plain ASCII mapping; log levels and file
// extensions, cased on every line and every file, are nearly always ASCII.
template <typename Shifted>
std::string map_ascii(std::string_view text, Shifted shifted, int shift) {
  // The length never changes here, as each matching byte is shifted in place: 'a' (97) with shift
  // -32 becomes 'A' (65).
  std::string result(text);
  for (char& c : result) {
    if (shifted(c)) c = static_cast<char>(c + shift);
  }
  return result;
}

}  // namespace

std::string trim_white_space(std::string_view text) {
  check_size(text);
  const int32_t begin = leading_white_space_end(text);
  const auto rest = text.substr(static_cast<std::size_t>(begin));
  // This end offset counts from rest, not from text: "  ab " gives begin 2, rest "ab " and end 2.
  return std::string(rest.substr(0, static_cast<std::size_t>(trailing_white_space_start(rest))));
}

std::string trim_trailing_white_space(std::string_view text) {
  check_size(text);
  return std::string(text.substr(0, static_cast<std::size_t>(trailing_white_space_start(text))));
}

std::string to_upper_full(std::string_view text) {
  if (is_ascii(text))
    return map_ascii(
        text, [](char c) { return c >= 'a' && c <= 'z'; }, -32);
  return transform_well_formed_runs(text, [](icu::UnicodeString& s) -> icu::UnicodeString& {
    // The root locale keeps the result the same whatever the user's language; Turkish rules, for
    // one, would map "i" to a dotted capital.
    return s.toUpper(icu::Locale::getRoot());
  });
}

std::string to_lower_full(std::string_view text) {
  if (is_ascii(text))
    return map_ascii(
        text, [](char c) { return c >= 'A' && c <= 'Z'; }, 32);
  return transform_well_formed_runs(text, [](icu::UnicodeString& s) -> icu::UnicodeString& {
    return s.toLower(icu::Locale::getRoot());
  });
}

std::string nfkd(std::string_view text) {
  const icu::Normalizer2& normalizer = nfkd_normalizer();
  // Unlike the case mappings, normalize() builds a new string, so this lambda returns by value.
  return transform_well_formed_runs(text, [&normalizer](icu::UnicodeString& s) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString decomposed = normalizer.normalize(s, status);
    if (U_FAILURE(status)) {
      throw std::runtime_error(std::string("NFKD normalisation failed: ") + u_errorName(status));
    }
    return decomposed;
  });
}

std::optional<Utf8Char> first_utf8_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // A UTF-8 character takes at most four bytes, so looking at four is enough and makes check_size
  // needless for long texts.
  const Step step = step_at(text.substr(0, std::min<std::size_t>(text.size(), 4)), 0);
  if (step.code_point < 0) return std::nullopt;
  return Utf8Char{static_cast<char32_t>(step.code_point), static_cast<std::size_t>(step.next)};
}

bool is_ascii(std::string_view text) {
  // The cast matters where char is signed: there, bytes from 0x80 up are negative and would pass
  // the comparison. Empty text counts as ASCII.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// All bytes of a multi-byte character are 0x80 or above, so it disappears whole. A precomposed "é"
// vanishes, while after nfkd its "e" remains.
std::string drop_non_ascii(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::copy_if(text.begin(), text.end(), std::back_inserter(result),
               [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return result;
}

}  // namespace sorvane
