#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "mhl/digest.hpp"
#include "mhl/hash_format.hpp"

namespace sorvane::mhl {

// The hashes a sender's list may give for its files: a wider set than a
// history's (sha256 is common in delivered lists), without C4.
enum class ListAlgorithm { md5, sha1, sha256, xxh64, xxh3, xxh128 };

// "md5", "sha1", "sha256", "xxh64", "xxh3", "xxh128": the word in log lines.
std::string_view algorithm_name(ListAlgorithm algorithm);

// The algorithm a word names, either case: "MD5", "sha256", "XXH64"...
std::optional<ListAlgorithm> algorithm_of_word(std::string_view word);

// Length of a digest in bytes: 16 (md5, xxh128), 20 (sha1), 32 (sha256), 8 (xxh64, xxh3).
std::size_t list_digest_size(ListAlgorithm algorithm);

// The history's format that gives the same digest, if any (sha256 has none): a
// job hashing with it already has the digest a list asks for.
std::optional<HashFormat> history_format_of(ListAlgorithm algorithm);

// An incremental hash of one list algorithm, with the same digests as the
// history's hashers where the two share an algorithm. update() never throws and
// allocates nothing.
class ListHasher {
 public:
  explicit ListHasher(ListAlgorithm algorithm);
  ~ListHasher();
  ListHasher(ListHasher&&) noexcept;
  ListHasher& operator=(ListHasher&&) noexcept;

  ListAlgorithm algorithm() const { return algorithm_; }
  void update(const void* data, std::size_t size) noexcept;
  // The digest of everything fed since the last reset(); the hasher then starts over.
  Digest digest();
  void reset() noexcept;

 private:
  struct State;
  ListAlgorithm algorithm_;
  std::unique_ptr<State> state_;
};

}  // namespace sorvane::mhl
