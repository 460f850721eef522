/*
 * Checks hash digests, format names and the C4 text form, with fixed values as the reference for
 * digests and ids. One table of vectors feeds both ways of hashing, hash_bytes() in one call and a
 * Hasher fed piece by piece, so the two have to agree with the table and thereby with each other.
 * The C4 tests turn digests into ids and back, and try texts close to a true id that must be
 * refused.
 */
#include "mhl/hasher.hpp"

#include <gtest/gtest.h>

#include <string>

#include "mhl/c4_id.hpp"
#include "mhl/hash_format.hpp"
#include "mhl/hash_text.hpp"

namespace sorvane::mhl {
namespace {

struct Vector {
  HashFormat format;
  std::string bytes;
  std::string hex;
};

// The format's published examples (xxHash, seed 0, canonical order) and the usual
// md5/sha1 digests of the same bytes.
const Vector VECTORS[] = {
    {HashFormat::xxh64, "media-hash-list", "584b2ea1974f2b7c"},
    {HashFormat::xxh3, "media-hash-list", "6d4cbd75905c81aa"},
    {HashFormat::xxh128, "media-hash-list", "61a67c014f703a456ee7a776fd8c06bd"},
    {HashFormat::xxh64, "abcd\n", "0ea03b369a463d9d"},
    {HashFormat::xxh64, "def\n", "7680e5f98f4a80fd"},
    {HashFormat::md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {HashFormat::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
};

TEST(Hasher, GivesThePublishedDigests) {
  for (const Vector& vector : VECTORS) {
    EXPECT_EQ(hash_bytes(vector.format, vector.bytes).hex(), vector.hex)
        << element_name(vector.format) << " of \"" << vector.bytes << "\"";
  }
}

TEST(Hasher, PiecesGiveTheDigestOfTheWholeAndDigestStartsOver) {
  for (const Vector& vector : VECTORS) {
    Hasher hasher(vector.format);
    // One byte per call is the smallest piece, so the state carried between calls is tested at
    // each byte. The empty md5 vector makes no call here and expects the digest of no input.
    for (const char byte : vector.bytes) hasher.update(&byte, 1);
    EXPECT_EQ(hasher.digest().hex(), vector.hex) << element_name(vector.format);
    // Nothing resets the hasher in between: digest() itself has to start a new message. If it kept
    // the old state, the sha1 vector would give the digest of "abcabc" here.
    hasher.update(vector.bytes);
    EXPECT_EQ(hasher.digest().hex(), vector.hex) << element_name(vector.format) << " second use";
  }
}

TEST(HashFormat, ParsesTheSixChoicesAndRefusesOthersListingThem) {
  for (const HashFormat format : FILE_HASH_FORMATS) {
    EXPECT_EQ(parse_hash_format(element_name(format)), format);
  }
  // Names must match exactly: upper case, an empty word and a trailing space are refused just like
  // an unknown format.
  for (const char* word : {"sha256", "XXH64", "C4", "", "xxh64 "}) {
    try {
      parse_hash_format(word);
      ADD_FAILURE() << "accepted \"" << word << "\"";
    } catch (const UnknownHashFormat& error) {
      EXPECT_NE(std::string(error.what()).find("choose one of: xxh64, xxh3, xxh128, md5, sha1, c4"),
                std::string::npos)
          << error.what();
    }
  }
}

TEST(C4Id, MatchesIndependentlyComputedIds) {
  // Computed apart from this code: SHA-512 as a base-58 number, padded with '1'.
  EXPECT_EQ(
      c4_id_of_bytes(""),
      "c459dsjfscH38cYeXXYogktxf4Cd9ibshE3BHUo6a58hBXmRQdZrAkZzsWcbWtDg5oQstpDuni4Hirj75GEmTc1"
      "sFT");
  EXPECT_EQ(
      c4_id_of_bytes("alfa"),
      "c43zYcLni5LF9rR4Lg4B8h3Jp8SBwjcnyyeh4bc6gTPHndKuKdjUWx1kJPYhZxYt3zV6tQXpDs2shPsPYjgG81w"
      "ZM1");
}

TEST(C4Id, ReadsBackToTheSha512DigestAndRefusesWhatIsNoId) {
  for (const char* bytes : {"", "alfa", "\xff\xff\xff"}) {
    const Digest sha512 = hash_bytes(HashFormat::c4, bytes);
    EXPECT_EQ(sha512_of_c4_id(c4_id(sha512)), sha512) << bytes;
    EXPECT_EQ(digest_of_text(HashFormat::c4, c4_id(sha512)), sha512) << bytes;
  }
  // An id is "c4" and 88 base-58 digits. 58^88 is about 2^515, more than the 2^512 values a
  // SHA-512 can have, so a text of the right length and digits can still be too large.
  const std::string empty = c4_id_of_bytes("");
  const std::string refused[] = {
      empty.substr(0, 89),                           // one digit short
      "c5" + empty.substr(2),                        // not "c4"
      empty.substr(0, 10) + "0" + empty.substr(11),  // '0' is no base-58 digit
      empty.substr(0, 10) + "l" + empty.substr(11),  // neither is 'l'
      "c4" + std::string(88, 'z'),                   // more than 64 bytes
  };
  for (const std::string& text : refused) {
    EXPECT_FALSE(sha512_of_c4_id(text)) << text;
  }
  // Hex of the right size for its format only.
  EXPECT_TRUE(digest_of_text(HashFormat::xxh64, "0123456789ABCDEF"));
  // 18 digits are 9 bytes, one more than an xxh64 digest has; the 16 digits of the next check are
  // 8 bytes, half an md5.
  EXPECT_FALSE(digest_of_text(HashFormat::xxh64, "0123456789abcdef00"));
  EXPECT_FALSE(digest_of_text(HashFormat::md5, "0123456789abcdef"));
}

TEST(C4Id, SmallNumbersArePaddedWithOnesTo90Characters) {
  std::array<std::uint8_t, 64> one{};
  // The digest is read as a big-endian number, so this makes the number 1. Digit '1' stands for
  // zero and '2' for one: 87 padding digits and a '2' fill the 88 places after "c4".
  one.back() = 1;
  const std::string id = c4_id(Digest(one));
  EXPECT_EQ(id, "c4" + std::string(87, '1') + "2");
  std::array<std::uint8_t, 64> fifty_eight{};
  // 58 is 1 * 58 + 0, so it takes two digits, "21", and one padding digit fewer.
  fifty_eight.back() = 58;
  EXPECT_EQ(c4_id(Digest(fifty_eight)), "c4" + std::string(86, '1') + "21");
}

}  // namespace
}  // namespace sorvane::mhl
