/*
 * Converts digests to their text in a generation and back, with c4 taking its own encoding.
 */
#include "mhl/hash_text.hpp"

#include "mhl/c4_id.hpp"

namespace sorvane::mhl {

std::string hash_text(HashFormat format, const Digest& digest) {
  return format == HashFormat::c4 ? c4_id(digest) : digest.hex();
}

std::optional<Digest> digest_of_text(HashFormat format, std::string_view text) {
  const std::optional<Digest> digest =
      format == HashFormat::c4 ? sha512_of_c4_id(text) : Digest::from_hex(text);
  // Forty hex digits given as md5 make 20 bytes, not 16: nullopt.
  if (!digest || digest->size() != digest_size(format)) return std::nullopt;
  return digest;
}

}  // namespace sorvane::mhl
