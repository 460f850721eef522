/*
 * Maps hash formats to their words and digest lengths, and words back to formats. Both lookups
 * compare with element_name(), so the spelling of a format is set in that one switch. They differ
 * on an unknown word: parse_hash_format() throws, format_of_element() returns nullopt.
 */
#include "mhl/hash_format.hpp"

namespace sorvane::mhl {
namespace {

// A format left out here would be skipped as unknown when a generation is read.
constexpr std::array<HashFormat, 6> ALL_FORMATS = {HashFormat::c4,   HashFormat::md5,
                                                   HashFormat::sha1, HashFormat::xxh128,
                                                   HashFormat::xxh3, HashFormat::xxh64};

}  // namespace

UnknownHashFormat::UnknownHashFormat(std::string_view word)
    : std::invalid_argument("hash format \"" + std::string(word) +
                            "\" is not supported; choose one of: " + hash_format_choices()) {}

std::string_view element_name(HashFormat format) {
  switch (format) {
    case HashFormat::c4:
      return "c4";
    case HashFormat::md5:
      return "md5";
    case HashFormat::sha1:
      return "sha1";
    case HashFormat::xxh128:
      return "xxh128";
    case HashFormat::xxh3:
      return "xxh3";
    case HashFormat::xxh64:
      return "xxh64";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

HashFormat parse_hash_format(std::string_view word) {
  for (const HashFormat format : FILE_HASH_FORMATS) {
    if (element_name(format) == word) return format;
  }
  throw UnknownHashFormat(word);
}

std::optional<HashFormat> format_of_element(std::string_view name) {
  for (const HashFormat format : ALL_FORMATS) {
    if (element_name(format) == name) return format;
  }
  return std::nullopt;
}

std::size_t digest_size(HashFormat format) {
  switch (format) {
    case HashFormat::c4:
      // The raw SHA-512 digest, not the length of the C4 ID text.
      return 64;
    case HashFormat::md5:
    case HashFormat::xxh128:
      return 16;
    case HashFormat::sha1:
      return 20;
    case HashFormat::xxh3:
    case HashFormat::xxh64:
      return 8;
  }
  return 0;
}

std::string hash_format_choices() {
  std::string choices;
  for (const HashFormat format : FILE_HASH_FORMATS) {
    // Nothing is put before the first word, so the list has no leading comma.
    if (!choices.empty()) choices += ", ";
    choices += element_name(format);
  }
  return choices;
}

}  // namespace sorvane::mhl
