#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sorvane::mhl {

// The hash formats of a history, declared in the order their elements must follow
// when one entry carries several: c4, md5, sha1, xxh128, xxh3, xxh64.
enum class HashFormat { c4, md5, sha1, xxh128, xxh3, xxh64 };

// The formats a user may choose for file hashes (KELM_HASH), the default first.
inline constexpr std::array<HashFormat, 6> FILE_HASH_FORMATS = {
    HashFormat::xxh64, HashFormat::xxh3, HashFormat::xxh128,
    HashFormat::md5,   HashFormat::sha1, HashFormat::c4};
inline constexpr HashFormat DEFAULT_HASH_FORMAT = HashFormat::xxh64;

// A word that names no selectable hash format; what() lists the choices.
class UnknownHashFormat : public std::invalid_argument {
 public:
  explicit UnknownHashFormat(std::string_view word);
};

// "xxh64", "md5"...: the element name in a generation file and the KELM_HASH word.
std::string_view element_name(HashFormat format);

// The format of a KELM_HASH word (exact, lower case); throws UnknownHashFormat,
// whose message reads: hash format "sha256" is not supported; choose one of: xxh64, ...
HashFormat parse_hash_format(std::string_view word);

// The format an element of a generation file names (c4 included), if any.
std::optional<HashFormat> format_of_element(std::string_view name);

// Length of a digest in bytes: 8 (xxh64, xxh3), 16 (xxh128, md5), 20 (sha1), 64 (c4: SHA-512).
std::size_t digest_size(HashFormat format);

// "xxh64, xxh3, xxh128, md5, sha1, c4"
std::string hash_format_choices();

}  // namespace sorvane::mhl
