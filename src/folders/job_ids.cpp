/*
 * Makes the identifiers that tell jobs and batches apart. The execution id is random and new for
 * each call, while the batch hash depends only on the file names and their order, so the same list
 * gives the same hash whatever the files contain. An OpenSSL failure in either is thrown as a
 * runtime_error.
 */
#include "folders/job_ids.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>

#include "core/time_stamps.hpp"

namespace sorvane::detail {

namespace {

std::string to_hex(std::span<const unsigned char> bytes) {
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    // High half first: byte 0xA7 gives index 10, 'a', then index 7, '7'.
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 0x0F]);
  }
  return hex;
}

std::string openssl_failure(std::string_view what) {
  char reason[256] = {};
  // Takes the oldest error off the thread's OpenSSL queue; the text is cut to fit the buffer and
  // stays null-terminated.
  ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
  return std::string(what) + ": " + reason;
}

// The bytes of text with every ill-formed UTF-8 sequence left out.
std::string valid_utf8_only(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 code_point = 0;
    // Moves offset past the sequence it read and sets code_point negative when that is ill-formed,
    // so the loop goes on after bad bytes.
    U8_NEXT(bytes, offset, length, code_point);
    if (code_point >= 0) kept.append(text.substr(start, offset - start));
  }
  return kept;
}

}  // namespace

std::string now_stamp() { return job_stamp(); }

std::string new_exec_id() {
  std::array<unsigned char, 5> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error(openssl_failure("cannot draw an execution id"));
  }
  return to_hex(bytes);
}

std::string short_hash(const FileList& files) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error(openssl_failure("cannot start the batch hash"));
  }
  for (std::size_t index = 0; index < files.size(); ++index) {
    std::string piece = valid_utf8_only(files.name(index));
    // The separator keeps name boundaries in the hash: "ab", "c" feeds "ab|c|", but "a", "bc"
    // feeds "a|bc|".
    piece.push_back('|');
    if (EVP_DigestUpdate(context.get(), piece.data(), piece.size()) != 1) {
      throw std::runtime_error(openssl_failure("cannot compute the batch hash"));
    }
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &digest_length) != 1) {
    throw std::runtime_error(openssl_failure("cannot finish the batch hash"));
  }
  // SHA-1 fills 20 bytes of the larger buffer, giving 40 digits, of which 10 are kept.
  return to_hex(std::span(digest.data(), digest_length)).substr(0, 10);
}

}  // namespace sorvane::detail
