/*
 * Turns the text of a plain or tagged checksum list into a SenderList in a single pass. For each
 * line, parse_sum_lines strips the line end and the escape mark, then tries plain_line, and
 * tagged_line only when that returns nullopt; both get their hash through digest_of. A nullopt
 * means "a line of another kind", while a line of the right kind with bad content throws through
 * fail. The first bad line therefore ends the whole parse, and no partial list is returned.
 */
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mhl/hex_text.hpp"
#include "mhl/sender_list_parts.hpp"

namespace sorvane::mhl::detail {
namespace {

[[noreturn]] void fail(std::size_t line, const std::string& cause) {
  throw SenderListError("line " + std::to_string(line) + ": " + cause);
}

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// A name written with a leading backslash has "\\" and "\n" (and "\r") escaped.
std::string unescaped(std::string_view name, std::size_t line) {
  std::string text;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '\\') {
      text += name[i];
      continue;
    }
    // The increment steps onto the escaped character, which the loop's own increment then passes.
    // The end check has to come before the switch reads that character.
    if (++i == name.size()) fail(line, "the name ends in a lone backslash");
    switch (name[i]) {
      case '\\':
        text += '\\';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      default:
        fail(line, std::string("unknown escape \\") + name[i] + " in the name");
    }
  }
  return text;
}

std::size_t hex_run(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size() && hex_digit_value(text[length]) >= 0) ++length;
  return length;
}

// Without a name that gives the algorithm, a plain line's hash length tells;
// 32 digits are taken for md5 (an xxh128 list is named .xxh128).
std::optional<ListAlgorithm> algorithm_of_length(std::size_t hex_digits) {
  switch (hex_digits) {
    case 16:
      return ListAlgorithm::xxh64;
    case 32:
      return ListAlgorithm::md5;
    case 40:
      return ListAlgorithm::sha1;
    case 64:
      return ListAlgorithm::sha256;
    default:
      return std::nullopt;
  }
}

Digest digest_of(std::string_view hex, ListAlgorithm algorithm, std::size_t line) {
  const std::size_t size = list_digest_size(algorithm);
  // The length is checked before the digits. A tagged line passes everything after ") = ", so even
  // a trailing space counts: 33 characters for md5 are refused where 32 are needed.
  if (hex.size() != 2 * size) {
    fail(line, "a " + std::string(algorithm_name(algorithm)) + " hash has " +
                   std::to_string(2 * size) + " hex digits, not " + std::to_string(hex.size()));
  }
  const std::optional<Digest> digest = Digest::from_hex(hex);
  if (!digest) fail(line, "the hash is not hex");
  return *digest;
}

// "HASH  NAME" or "HASH *NAME"; nullopt for a line of another kind.
std::optional<ListEntry> plain_line(std::string_view text, bool escaped, std::size_t line,
                                    std::optional<ListAlgorithm> algorithm) {
  const std::size_t digits = hex_run(text);
  // The 3 stands for two separators and at least one name character, so 32 digits need a line of
  // 35 or more. Tested before the indexing, it also keeps both separator reads inside the text.
  if (digits == 0 || text.size() < digits + 3 || text[digits] != ' ' ||
      (text[digits + 1] != ' ' && text[digits + 1] != '*')) {
    return std::nullopt;
  }
  // The length decides only when the list's name gave no algorithm. In a list named for sha1, a
  // hash of 32 digits fails in digest_of and is not taken for md5.
  if (!algorithm) algorithm = algorithm_of_length(digits);
  if (!algorithm)
    fail(line, "no algorithm has a hash of " + std::to_string(digits) + " hex digits");
  const std::string_view name = text.substr(digits + 2);
  return ListEntry{escaped ? unescaped(name, line) : std::string(name), *algorithm,
                   digest_of(text.substr(0, digits), *algorithm, line), false, line};
}

// "ALGO (NAME) = HASH"; nullopt for a line of another kind. The name may hold
// ") = " itself: the hash is after the last one.
std::optional<ListEntry> tagged_line(std::string_view text, bool escaped, std::size_t line) {
  const std::size_t open = text.find(" (");
  const std::size_t close = text.rfind(") = ");
  // A ") = " that starts before the name could would make the unsigned length below wrap around.
  // Equality passes: "MD5 () = ..." gives an empty name, which parse_sum_lines refuses.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2) {
    return std::nullopt;
  }
  const std::string_view word = text.substr(0, open);
  if (word.empty() || word.find(' ') != std::string_view::npos) return std::nullopt;
  const std::optional<ListAlgorithm> algorithm = algorithm_of_word(word);
  if (!algorithm)
    fail(line, "the algorithm " + std::string(word) + " is not one this program reads");
  // In "MD5 (a.mov) = ...", open is 3 and close is 10: the name is 5 characters from 5, the hash
  // starts at 14.
  const std::string_view name = text.substr(open + 2, close - open - 2);
  return ListEntry{escaped ? unescaped(name, line) : std::string(name), *algorithm,
                   digest_of(text.substr(close + 4), *algorithm, line), false, line};
}

}  // namespace

SenderList parse_sum_lines(std::string_view text, std::optional<ListAlgorithm> algorithm) {
  SenderList list;
  std::optional<ListFormat> format;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    // Removed before the blank test, which knows only spaces and tabs; an empty CRLF line would
    // otherwise be an error.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (is_blank(line) || line.starts_with('#')) continue;
    // The escape mark stands at the front of the line, not of the name, and must go before
    // plain_line looks for hex digits there.
    const bool escaped = line.starts_with('\\');
    if (escaped) line.remove_prefix(1);
    std::optional<ListEntry> entry = plain_line(line, escaped, number, algorithm);
    ListFormat kind = ListFormat::lines;
    if (!entry) {
      entry = tagged_line(line, escaped, number);
      kind = ListFormat::tagged;
    }
    if (!entry) fail(number, "neither \"HASH  NAME\" nor \"ALGO (NAME) = HASH\"");
    if (entry->name.empty()) fail(number, "the name is empty");
    // The first entry sets the format of the whole list; later lines of the other kind are still
    // accepted.
    if (!format) format = kind;
    list.entries.push_back(std::move(*entry));
  }
  if (format) list.format = *format;
  return list;
}

}  // namespace sorvane::mhl::detail
