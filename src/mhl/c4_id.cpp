/*
 * Converts between a 64-byte digest and its text by long arithmetic on big-endian bytes, as the
 * number is wider than the built-in integers. c4_id() divides by 58 until nothing is left,
 * collecting remainders as digits; sha512_of_c4_id() multiplies by 58 and adds each digit, which
 * undoes it. The last two functions hash their input first and pass the digest to c4_id().
 */
#include "mhl/c4_id.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "mhl/file_hash.hpp"
#include "mhl/hasher.hpp"

namespace sorvane::mhl {
namespace {

constexpr std::string_view BASE58_DIGITS =
    "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr std::size_t C4_DIGITS = 88;

// Divides the big-endian number in place by 58 and returns the remainder.
unsigned divide_by_58(std::vector<std::uint8_t>& number) {
  unsigned remainder = 0;
  for (std::uint8_t& byte : number) {
    // remainder is below 58, so value is at most 57 * 256 + 255 = 14847 and the quotient fits a
    // byte. The bytes 1, 0 (256) become 0, 4 with remainder 24.
    const unsigned value = remainder * 256 + byte;
    byte = static_cast<std::uint8_t>(value / 58);
    remainder = value % 58;
  }
  return remainder;
}

bool is_zero(const std::vector<std::uint8_t>& number) {
  return std::ranges::all_of(number, [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace

std::string c4_id(const Digest& sha512) {
  if (sha512.size() != 64) throw std::invalid_argument("a C4 ID needs a 64-byte SHA-512 digest");
  std::vector<std::uint8_t> number(sha512.bytes().begin(), sha512.bytes().end());
  std::string digits;  // least significant first
  while (!is_zero(number)) digits += BASE58_DIGITS[divide_by_58(number)];
  // The digits are still reversed, so padding at the end becomes leading zeros; '1' is the digit
  // for 0.
  digits.resize(std::max(digits.size(), C4_DIGITS), '1');
  std::reverse(digits.begin(), digits.end());
  return "c4" + digits;
}

std::optional<Digest> sha512_of_c4_id(std::string_view id) {
  if (id.size() != 2 + C4_DIGITS || !id.starts_with("c4")) return std::nullopt;
  std::array<std::uint8_t, 64> number{};  // big-endian
  for (const char digit : id.substr(2)) {
    const std::size_t value = BASE58_DIGITS.find(digit);
    if (value == std::string_view::npos) return std::nullopt;
    unsigned carry = static_cast<unsigned>(value);
    for (auto byte = number.rbegin(); byte != number.rend(); ++byte) {
      const unsigned product = *byte * 58u + carry;
      *byte = static_cast<std::uint8_t>(product & 0xFF);
      carry = product >> 8;
    }
    // 88 digits can express numbers above 2^512, and those leave a carry past the top byte.
    if (carry != 0) return std::nullopt;
  }
  return Digest(number);
}

std::string c4_id_of_bytes(std::string_view bytes) {
  return c4_id(hash_bytes(HashFormat::c4, bytes));
}

std::string c4_id_of_file(const std::filesystem::path& file) {
  return c4_id(hash_file(file, {HashFormat::c4}).front());
}

}  // namespace sorvane::mhl
