#include "mhl/hash_entry_spool.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mhl/c4_id.hpp"
#include "mhl/chain.hpp"
#include "mhl/history.hpp"
#include "mhl_fixture.hpp"

namespace sorvane::mhl {
namespace {

using testing::read_file;
using testing_support::TempDir;

bool same_entry(const HashEntry& a, const HashEntry& b) {
  if (a.path != b.path || a.size != b.size ||
      a.last_modification_date != b.last_modification_date || a.hashes.size() != b.hashes.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.hashes.size(); ++i) {
    const HashValue& x = a.hashes[i];
    const HashValue& y = b.hashes[i];
    if (x.format != y.format || x.value != y.value || x.action != y.action ||
        x.hash_date != y.hash_date) {
      return false;
    }
  }
  return true;
}

// Entries with what a path and its fields may hold: any bytes but '/' in a name,
// no date, several hashes, a size past 32 bits, no size at all.
std::vector<HashEntry> odd_entries() {
  return {
      {"_VIDEOS/a.mov",
       4096,
       "2026-12-15T08:40:00-03:00",
       {{HashFormat::xxh64, "00112233aabbccdd", HashAction::original, "2026-12-15T11:40:01Z"}}},
      {"__FILES_BACKUP/caf\xE9 50%\x01\n\"q\" & <x>.mov",
       12345678901,
       std::nullopt,
       {{HashFormat::c4, "c4abc", HashAction::verified, std::nullopt},
        {HashFormat::md5, "", HashAction::failed, "2026-12-15T11:40:02Z"}}},
      {"logs/empty", 0, "", {}},
      {"logs/no size", std::nullopt, std::nullopt, {}},
  };
}

std::vector<HashEntry> read_back(const HashEntrySpool& spool) {
  std::vector<HashEntry> entries;
  spool.each_entry([&](const HashEntry& entry) { entries.push_back(entry); });
  return entries;
}

TEST(HashEntrySpool, GivesBackEveryEntryAsAddedAgainAndAgain) {
  TempDir folder;
  HashEntrySpool spool(folder.path());
  const std::vector<HashEntry> entries = odd_entries();
  for (const HashEntry& entry : entries) spool.add(entry);
  EXPECT_EQ(spool.size(), entries.size());
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<HashEntry> back = read_back(spool);
    ASSERT_EQ(back.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_TRUE(same_entry(back[i], entries[i])) << "entry " << i << ", pass " << pass;
    }
  }
  // An entry added after a read-back follows the others.
  spool.add(entries[0]);
  const std::vector<HashEntry> back = read_back(spool);
  ASSERT_EQ(back.size(), entries.size() + 1);
  EXPECT_TRUE(same_entry(back.back(), entries[0]));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "the spool has no name";
}

// A spool that cannot keep its entries does not fail the file that is recorded;
// the generation does, saying where and why.
TEST(HashEntrySpool, AnEntryNotKeptFailsTheReadBackNamingTheFolder) {
  TempDir root;
  const std::filesystem::path gone = root / "no-such-folder";
  HashEntrySpool spool(gone);
  EXPECT_NO_THROW(spool.add(odd_entries()[0]));
  try {
    spool.each_entry([](const HashEntry&) {});
    FAIL() << "read back from a spool that kept nothing";
  } catch (const HistoryError& error) {
    EXPECT_NE(std::string(error.what()).find(gone.string()), std::string::npos) << error.what();
  }
}

// The generation written from entries kept in a spool has the very bytes of the
// same generation held in memory, and the chain its C4.
TEST(HashEntrySpool, AGenerationWrittenFromTheSpoolHasTheBytesOfOneHeldInMemory) {
  TempDir root;
  Generation whole;
  whole.creator = {"2026-12-15T11:40:00+00:00", "h<o>st", "Sorvane", "v1", "source: a&b"};
  whole.process.root_hash = FolderHash{HashFormat::xxh64, "01", "02", "2026-12-15T11:40:00Z"};
  whole.process.ignore_patterns = {".DS_Store", "ascmhl", "ascmhl/"};
  whole.hashes = odd_entries();
  whole.directories.push_back({"_VIDEOS", {HashFormat::xxh64, "1", "2", std::nullopt}});

  Generation head = whole;
  head.hashes.assign(whole.hashes.begin(), whole.hashes.begin() + 1);
  HashEntrySpool spool(root.path());
  for (std::size_t i = 1; i < whole.hashes.size(); ++i) spool.add(whole.hashes[i]);

  const std::filesystem::path project = root / "Acme_Spot_261215_1150";
  std::filesystem::create_directories(project);
  const WrittenGeneration written = write_next_generation(
      project, head, [&](const auto& each) { spool.each_entry(each); }, 1797335400);
  const std::string bytes = read_file(written.path);
  EXPECT_EQ(bytes, generation_xml(whole));
  EXPECT_EQ(written.c4, c4_id_of_bytes(bytes));
  EXPECT_EQ(read_chain(project).at(0).c4, written.c4);
}

}  // namespace
}  // namespace sorvane::mhl
