#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "mhl/digest.hpp"
#include "mhl/hash_format.hpp"

namespace sorvane::mhl {

// An incremental hash of one format: feed bytes with update() as they pass by
// (a copy's read buffer, say), then take digest(). update() allocates nothing and
// never throws; the state is allocated once, by the constructor.
//
// xxh64, xxh3 (64 bits) and xxh128 use seed 0 and give their canonical big-endian
// bytes (xxh128: the high 64 bits first); md5 and sha1 are the usual digests; c4
// gives the SHA-512 digest (c4_id() turns it into the C4 ID text).
class Hasher {
 public:
  explicit Hasher(HashFormat format);
  ~Hasher();
  Hasher(Hasher&&) noexcept;
  Hasher& operator=(Hasher&&) noexcept;
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  HashFormat format() const { return format_; }

  void update(const void* data, std::size_t size) noexcept;
  void update(std::string_view bytes) noexcept { update(bytes.data(), bytes.size()); }

  // The digest of everything fed since construction or the last reset(); the
  // hasher then starts over as if just reset.
  Digest digest();
  void reset() noexcept;

 private:
  struct State;
  HashFormat format_;
  std::unique_ptr<State> state_;
};

// The digest of a whole byte string.
Digest hash_bytes(HashFormat format, std::string_view bytes);

}  // namespace sorvane::mhl
