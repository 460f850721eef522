#include "mhl/digest.hpp"

#include <algorithm>
#include <stdexcept>

namespace sorvane::mhl {
namespace {

int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

}  // namespace

Digest::Digest(std::span<const std::uint8_t> bytes) : size_(bytes.size()) {
  if (bytes.size() > MAX_SIZE) throw std::length_error("digest longer than 64 bytes");
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

std::optional<Digest> Digest::from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0 || hex.size() / 2 > MAX_SIZE) return std::nullopt;
  std::array<std::uint8_t, MAX_SIZE> bytes{};
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_value(hex[i]);
    const int low = hex_value(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i / 2] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return Digest(std::span<const std::uint8_t>(bytes.data(), hex.size() / 2));
}

std::string Digest::hex() const {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  text.reserve(size_ * 2);
  for (const std::uint8_t byte : bytes()) {
    text += DIGITS[byte >> 4];
    text += DIGITS[byte & 0x0f];
  }
  return text;
}

bool Digest::operator==(const Digest& other) const {
  return std::ranges::equal(bytes(), other.bytes());
}

}  // namespace sorvane::mhl
