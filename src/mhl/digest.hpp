#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sorvane::mhl {

// The raw bytes of one finished hash (at most 64: SHA-512 for C4), compared by value.
class Digest {
 public:
  static constexpr std::size_t MAX_SIZE = 64;

  Digest() = default;
  explicit Digest(std::span<const std::uint8_t> bytes);

  // The digest of lowercase (or uppercase) hex text; nullopt for an odd length,
  // a non-hex character or more than MAX_SIZE bytes.
  static std::optional<Digest> from_hex(std::string_view hex);

  std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }
  std::size_t size() const { return size_; }
  std::string hex() const;  // lowercase, two digits a byte

  bool operator==(const Digest& other) const;

 private:
  std::array<std::uint8_t, MAX_SIZE> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace sorvane::mhl
