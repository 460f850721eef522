/*
 * Computes digests of data given in pieces, using xxHash for the xxh formats and OpenSSL's EVP
 * calls for md5, sha1 and c4. The constructor allocates the state its format needs and resets it,
 * update() may then be called repeatedly, and digest() finishes and resets, so one Hasher can
 * serve many inputs in turn. The switches on format_ must agree, since each uses the pointer the
 * constructor set.
 */
#include "mhl/hasher.hpp"

#include <openssl/evp.h>
#include <xxhash.h>

#include <new>
#include <stdexcept>

namespace sorvane::mhl {

// One of the three kinds of state lives here, chosen by the format.
struct Hasher::State {
  XXH64_state_t* xxh64 = nullptr;
  // Serves both xxh3 and xxh128; the calls made on it decide the width.
  XXH3_state_t* xxh3 = nullptr;
  EVP_MD_CTX* evp = nullptr;
  const EVP_MD* evp_method = nullptr;

  // The pointers not used by the format are null, which all three calls accept. This also frees
  // the state when the constructor throws, as state_ is built by then.
  ~State() {
    XXH64_freeState(xxh64);
    XXH3_freeState(xxh3);
    EVP_MD_CTX_free(evp);
  }
};

namespace {

const EVP_MD* evp_method_of(HashFormat format) {
  switch (format) {
    case HashFormat::md5:
      return EVP_md5();
    case HashFormat::sha1:
      return EVP_sha1();
    case HashFormat::c4:
      return EVP_sha512();
    default:
      return nullptr;
  }
}

template <typename Canonical>
Digest digest_of_canonical(const Canonical& canonical) {
  // The canonical form is big-endian on every machine, so digests compare equal across platforms.
  // The array's size gives the length: 8 bytes for XXH64_canonical_t, 16 for XXH128_canonical_t.
  return Digest(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(canonical.digest), sizeof(canonical.digest)));
}

}  // namespace

Hasher::Hasher(HashFormat format) : format_(format), state_(std::make_unique<State>()) {
  switch (format) {
    case HashFormat::xxh64:
      state_->xxh64 = XXH64_createState();
      if (state_->xxh64 == nullptr) throw std::bad_alloc();
      break;
    case HashFormat::xxh3:
    case HashFormat::xxh128:
      state_->xxh3 = XXH3_createState();
      if (state_->xxh3 == nullptr) throw std::bad_alloc();
      break;
    default:
      state_->evp = EVP_MD_CTX_new();
      state_->evp_method = evp_method_of(format);
      if (state_->evp == nullptr) throw std::bad_alloc();
      break;
  }
  reset();
}

// Defaulted here, where State is complete, because deleting it through state_ needs its
// definition. A moved-from Hasher has no state and must not be used until it is assigned again.
Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

void Hasher::reset() noexcept {
  switch (format_) {
    case HashFormat::xxh64:
      // The seed is part of the result: another one would give digests that match no recorded
      // xxh64.
      XXH64_reset(state_->xxh64, 0);
      break;
    case HashFormat::xxh3:
      XXH3_64bits_reset(state_->xxh3);
      break;
    case HashFormat::xxh128:
      XXH3_128bits_reset(state_->xxh3);
      break;
    default:
      EVP_DigestInit_ex(state_->evp, state_->evp_method, nullptr);
      break;
  }
}

void Hasher::update(const void* data, std::size_t size) noexcept {
  switch (format_) {
    case HashFormat::xxh64:
      XXH64_update(state_->xxh64, data, size);
      break;
    case HashFormat::xxh3:
      XXH3_64bits_update(state_->xxh3, data, size);
      break;
    case HashFormat::xxh128:
      XXH3_128bits_update(state_->xxh3, data, size);
      break;
    default:
      EVP_DigestUpdate(state_->evp, data, size);
      break;
  }
}

Digest Hasher::digest() {
  Digest result;
  switch (format_) {
    case HashFormat::xxh64: {
      XXH64_canonical_t canonical;
      XXH64_canonicalFromHash(&canonical, XXH64_digest(state_->xxh64));
      result = digest_of_canonical(canonical);
      break;
    }
    case HashFormat::xxh3: {
      // The 64-bit XXH3 result has the same type as an XXH64 one, so it shares that canonical
      // form.
      XXH64_canonical_t canonical;
      XXH64_canonicalFromHash(&canonical, XXH3_64bits_digest(state_->xxh3));
      result = digest_of_canonical(canonical);
      break;
    }
    case HashFormat::xxh128: {
      XXH128_canonical_t canonical;
      XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_->xxh3));
      result = digest_of_canonical(canonical);
      break;
    }
    default: {
      unsigned char bytes[EVP_MAX_MD_SIZE];
      unsigned int size = 0;
      if (EVP_DigestFinal_ex(state_->evp, bytes, &size) != 1) {
        throw std::runtime_error("the digest could not be finished");
      }
      result = Digest(std::span<const std::uint8_t>(bytes, size));
      break;
    }
  }
  // A finished EVP context takes no more data until it is initialised again, and the xxHash states
  // would otherwise go on from the old input.
  reset();
  return result;
}

Digest hash_bytes(HashFormat format, std::string_view bytes) {
  Hasher hasher(format);
  hasher.update(bytes);
  return hasher.digest();
}

}  // namespace sorvane::mhl
