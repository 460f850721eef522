#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mhl/digest.hpp"
#include "mhl/hash_format.hpp"

namespace sorvane::mhl {

// A digest as a generation writes it: lower-case hex, or for c4 the C4 ID of the
// SHA-512 digest ("c4" and 88 base-58 digits).
std::string hash_text(HashFormat format, const Digest& digest);

// The digest a generation's text stands for (hex in either case, or a C4 ID);
// nullopt when the text is not a digest of that format's size.
std::optional<Digest> digest_of_text(HashFormat format, std::string_view text);

}  // namespace sorvane::mhl
