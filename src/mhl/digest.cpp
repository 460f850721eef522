/*
 * Keeps a hash in a fixed array with its length beside it, and converts, prints and compares only
 * the bytes in use.
 */
#include "mhl/digest.hpp"

#include <algorithm>
#include <stdexcept>

#include "mhl/hex_text.hpp"

namespace sorvane::mhl {

Digest::Digest(std::span<const std::uint8_t> bytes) : size_(bytes.size()) {
  // Must come before the copy, which would otherwise run past the end of bytes_.
  if (bytes.size() > MAX_SIZE) throw std::length_error("digest longer than 64 bytes");
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

std::optional<Digest> Digest::from_hex(std::string_view hex) {
  // Empty text passes and gives a digest of size 0.
  if (hex.size() % 2 != 0 || hex.size() / 2 > MAX_SIZE) return std::nullopt;
  std::array<std::uint8_t, MAX_SIZE> bytes{};
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_digit_value(hex[i]);
    const int low = hex_digit_value(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "a3" gives 10 * 16 + 3 = 163.
    bytes[i / 2] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return Digest(std::span<const std::uint8_t>(bytes.data(), hex.size() / 2));
}

std::string Digest::hex() const {
  std::string text;
  text.reserve(size_ * 2);
  for (const std::uint8_t byte : bytes()) append_hex_byte(text, byte, HexCase::lower);
  return text;
}

bool Digest::operator==(const Digest& other) const {
  // Digests of different lengths are unequal, even when one begins with the other.
  return std::ranges::equal(bytes(), other.bytes());
}

}  // namespace sorvane::mhl
