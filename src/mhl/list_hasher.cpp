/*
 * Names and measures the algorithms of senders' lists and hashes with them. A ListHasher settles
 * its backend once, in the constructor: history_format_of() gives a format for the shared Hasher,
 * or none, and then libcrypto computes SHA-256. Its other methods branch on whether shared is set.
 */
#include "mhl/list_hasher.hpp"

#include <openssl/evp.h>

#include <array>
#include <cctype>
#include <new>
#include <stdexcept>
#include <string>

#include "mhl/hasher.hpp"

namespace sorvane::mhl {
namespace {

// The words algorithm_of_word() can find: an algorithm left out here is not recognised, even if
// algorithm_name() has a word for it.
constexpr std::array<ListAlgorithm, 6> ALL_ALGORITHMS = {
    ListAlgorithm::md5,   ListAlgorithm::sha1, ListAlgorithm::sha256,
    ListAlgorithm::xxh64, ListAlgorithm::xxh3, ListAlgorithm::xxh128};

}  // namespace

std::string_view algorithm_name(ListAlgorithm algorithm) {
  switch (algorithm) {
    case ListAlgorithm::md5:
      return "md5";
    case ListAlgorithm::sha1:
      return "sha1";
    case ListAlgorithm::sha256:
      return "sha256";
    case ListAlgorithm::xxh64:
      return "xxh64";
    case ListAlgorithm::xxh3:
      return "xxh3";
    case ListAlgorithm::xxh128:
      return "xxh128";
  }
  return "";
}

std::optional<ListAlgorithm> algorithm_of_word(std::string_view word) {
  std::string lower;
  // The cast to unsigned char is required: std::tolower() is undefined for negative values, which
  // bytes above 127 have where char is signed.
  for (const char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const ListAlgorithm algorithm : ALL_ALGORITHMS) {
    if (algorithm_name(algorithm) == lower) return algorithm;
  }
  return std::nullopt;
}

// A digest decoded from a list is checked against this size, so it must agree with what ListHasher
// produces.
std::size_t list_digest_size(ListAlgorithm algorithm) {
  switch (algorithm) {
    case ListAlgorithm::md5:
    case ListAlgorithm::xxh128:
      return 16;
    case ListAlgorithm::sha1:
      return 20;
    case ListAlgorithm::sha256:
      return 32;
    case ListAlgorithm::xxh64:
    case ListAlgorithm::xxh3:
      return 8;
  }
  return 0;
}

std::optional<HashFormat> history_format_of(ListAlgorithm algorithm) {
  switch (algorithm) {
    case ListAlgorithm::md5:
      return HashFormat::md5;
    case ListAlgorithm::sha1:
      return HashFormat::sha1;
    case ListAlgorithm::xxh64:
      return HashFormat::xxh64;
    case ListAlgorithm::xxh3:
      return HashFormat::xxh3;
    case ListAlgorithm::xxh128:
      return HashFormat::xxh128;
    case ListAlgorithm::sha256:
      return std::nullopt;
  }
  return std::nullopt;
}

// Either the history's hasher, or libcrypto's SHA-256 for the one algorithm the
// history has no hasher for.
struct ListHasher::State {
  // Once constructed, exactly one of the two is set. The destructor needs no test, since
  // EVP_MD_CTX_free() accepts null.
  std::optional<Hasher> shared;
  EVP_MD_CTX* sha256 = nullptr;
  ~State() { EVP_MD_CTX_free(sha256); }
};

ListHasher::ListHasher(ListAlgorithm algorithm)
    : algorithm_(algorithm), state_(std::make_unique<State>()) {
  if (const std::optional<HashFormat> format = history_format_of(algorithm)) {
    state_->shared.emplace(*format);
    return;
  }
  state_->sha256 = EVP_MD_CTX_new();
  // Throwing here leaks nothing: state_ is already a complete member and is destroyed.
  if (state_->sha256 == nullptr) throw std::bad_alloc();
  // A new context has no digest chosen yet, so it must be initialised before the first update().
  reset();
}

// Defaulted here, where State is complete, as unique_ptr needs to delete it. A hasher that was
// moved from has no state and can just be assigned to or destroyed.
ListHasher::~ListHasher() = default;
ListHasher::ListHasher(ListHasher&&) noexcept = default;
ListHasher& ListHasher::operator=(ListHasher&&) noexcept = default;

void ListHasher::reset() noexcept {
  if (state_->shared) {
    state_->shared->reset();
  } else {
    EVP_DigestInit_ex(state_->sha256, EVP_sha256(), nullptr);
  }
}

void ListHasher::update(const void* data, std::size_t size) noexcept {
  if (state_->shared) {
    state_->shared->update(data, size);
  } else {
    EVP_DigestUpdate(state_->sha256, data, size);
  }
}

Digest ListHasher::digest() {
  // The shared hasher starts over by itself after its digest.
  if (state_->shared) return state_->shared->digest();
  unsigned char bytes[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(state_->sha256, bytes, &size) != 1) {
    throw std::runtime_error("the digest could not be finished");
  }
  // A finished context takes no more data until it is initialised again; the result is already in
  // bytes.
  reset();
  return Digest(std::span<const std::uint8_t>(bytes, size));
}

}  // namespace sorvane::mhl
