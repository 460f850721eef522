/*
 * Checks which digest an index made for one hash format gives for a path that several entries
 * record. Entries go in through add(), the later ones counting as newer, then finish() closes the
 * index and find() answers with one of three states.
 */
#include "mhl/recorded_digest_index.hpp"

#include <gtest/gtest.h>

#include <string>

#include "mhl/hash_text.hpp"

namespace sorvane::mhl {
namespace {

// Builds an entry with a single hash; the size and the absent dates are filler that no check here
// looks at.
HashEntry entry(const char* path, HashFormat format, const char* hex, HashAction action) {
  return {path, 1, std::nullopt, {{format, hex, action, std::nullopt}}};
}

// A path's latest entry with a good hash counts, whatever its format; an entry
// that failed leaves the one before it; a path only ever failed is not recorded.
TEST(RecordedDigestIndex, ThePathsLatestGoodEntryCounts) {
  RecordedDigestIndex index(HashFormat::xxh64);
  index.add(entry("a/replaced", HashFormat::xxh64, "0000000000000001", HashAction::original));
  index.add(entry("b/kept", HashFormat::xxh64, "0000000000000002", HashAction::original));
  index.add(entry("c/failed", HashFormat::xxh64, "0000000000000003", HashAction::failed));
  index.add(entry("d/other", HashFormat::xxh64, "0000000000000004", HashAction::original));
  // Newer than the good entry but failed, so the digest ending in 02 still counts.
  index.add(entry("b/kept", HashFormat::xxh64, "00000000000000ff", HashAction::failed));
  index.add(entry("a/replaced", HashFormat::xxh64, "0000000000000005", HashAction::verified));
  // The newest good hash is md5. The older xxh64 digest is not offered in its place, since it may
  // belong to earlier contents.
  index.add(
      entry("d/other", HashFormat::md5, "00000000000000000000000000000006", HashAction::original));
  index.finish();

  // The row "a" is only the folder part of "a/replaced": a lookup needs the whole path.
  const struct {
    const char* path;
    RecordedDigestIndex::Recorded recorded;
    const char* hex;
  } cases[] = {
      {"a/replaced", RecordedDigestIndex::Recorded::with_digest, "0000000000000005"},
      {"b/kept", RecordedDigestIndex::Recorded::with_digest, "0000000000000002"},
      {"c/failed", RecordedDigestIndex::Recorded::not_at_all, ""},
      {"d/other", RecordedDigestIndex::Recorded::without_this_format, ""},
      {"e/never", RecordedDigestIndex::Recorded::not_at_all, ""},
      {"a", RecordedDigestIndex::Recorded::not_at_all, ""},
  };
  for (const auto& c : cases) {
    const RecordedDigestIndex::Found found = index.find(c.path);
    EXPECT_EQ(found.recorded, c.recorded) << c.path;
    if (c.recorded == RecordedDigestIndex::Recorded::with_digest) {
      EXPECT_EQ(found.digest.hex(), c.hex) << c.path;
    }
  }
}

}  // namespace
}  // namespace sorvane::mhl
