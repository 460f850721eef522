/*
 * Checks the content and structure hashes of folders, first from digests given by hand, then from
 * a tree on disk. directory_hashes takes a folder's direct entries, so a sub-folder's two hashes
 * must be computed before its parent's; folder_hashes_on_disk covers a whole tree and asks a
 * callback for file digests. The tree on disk is the published example with additions, so taking
 * the additions away must bring the published hashes back.
 */
#include "mhl/directory_hash.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "mhl/file_hash.hpp"
#include "mhl/hash_text.hpp"
#include "mhl/hasher.hpp"
#include "mhl_fixture.hpp"

namespace sorvane::mhl {
namespace {

using testing::write_file;
using testing_support::TempDir;

Digest hex(std::string_view text) { return *Digest::from_hex(text); }

// The digests go in out of order. Sorted as hex text they run aa, aa01, aa10, bb: a text that
// begins another comes before it, which settles the order of digests of unequal length.
TEST(DirectoryHash, ListHashSortsByHexText) {
  EXPECT_EQ(list_hash(HashFormat::xxh64, {hex("bb"), hex("aa10"), hex("aa01"), hex("aa")}).hex(),
            "c4e803e454029ee4");
}

// The format's published example: Clips/ with two clips, and Sidecar.txt beside it.
const std::string SIDECAR = "BLOREM ipsum dolor sit amet, consetetur sadipscing elitr.\n";

TEST(DirectoryHash, ClipsFolderAndRootMatchThePublishedExample) {
  const Digest clip6 = hash_bytes(HashFormat::xxh64, "abcd\n");
  const Digest clip7 = hash_bytes(HashFormat::xxh64, "def\n");
  // An entry is a name, a content digest and a structure digest. A file has just one digest, so it
  // is given as both; a folder gives its two hashes, as Clips does below.
  const DirectoryHashes clips = directory_hashes(
      HashFormat::xxh64,
      {{"A002C006_141024_R2EC.mov", clip6, clip6}, {"A002C007_141024_R2EC.mov", clip7, clip7}});
  EXPECT_EQ(clips.content.hex(), "4c226b42e27d7af3");
  EXPECT_EQ(clips.structure.hex(), "906faa843d591a9f");

  const Digest sidecar = hash_bytes(HashFormat::xxh64, SIDECAR);
  EXPECT_EQ(sidecar.hex(), "3ab5a4166b9bde44");
  const DirectoryHashes root = directory_hashes(
      HashFormat::xxh64,
      {{"Sidecar.txt", sidecar, sidecar}, {"Clips", clips.content, clips.structure}});
  EXPECT_EQ(root.content.hex(), "8d02114c32e28cbe");
  EXPECT_EQ(root.structure.hex(), "f557f8ca8e5a88ef");
}

TEST(DirectoryHash, StructureChangesWithANameButContentDoesNot) {
  const Digest a = hash_bytes(HashFormat::xxh64, "abcd\n");
  const auto before = directory_hashes(HashFormat::xxh64, {{"a.mov", a, a}});
  const auto renamed = directory_hashes(HashFormat::xxh64, {{"b.mov", a, a}});
  EXPECT_EQ(before.content, renamed.content);
  EXPECT_FALSE(before.structure == renamed.structure);
}

// The published example with sub-folders and empty folders added, and names the
// rule leaves out.
class TreeOnDisk : public ::testing::Test {
 protected:
  // googletest builds the fixture anew for each test, so a test may add or delete files here
  // without changing another's tree.
  TempDir root;

  void SetUp() override {
    write_file(root / "Clips/A002C006_141024_R2EC.mov", "abcd\n");
    write_file(root / "Clips/A002C007_141024_R2EC.mov", "def\n");
    write_file(root / "Sidecar.txt", SIDECAR);
    std::filesystem::create_directories(root / "Clips/sub/deeper");
    std::filesystem::create_directories(root / "empty");
    write_file(root / "Clips/.DS_Store", "finder");
    write_file(root / "ascmhl/0001_x.mhl", "history");
  }

  // Keys are folder paths relative to the root, which is itself the empty path. The callback's
  // path is relative too, so it is joined to the root before the file is read.
  std::map<std::filesystem::path, DirectoryHashes> hashed(HashFormat format) {
    return folder_hashes_on_disk(
        root.path(), format, [&](const std::filesystem::path& relative) -> std::optional<Digest> {
          return hash_file(root / relative, {format}).front();
        });
  }

  // The hashes as text by folder path, as the script gives them.
  std::map<std::string, std::pair<std::string, std::string>> texts_of(HashFormat format) {
    std::map<std::string, std::pair<std::string, std::string>> texts;
    for (const auto& [path, hashes] : hashed(format)) {
      // hash_text rather than hex(), since a c4 digest is not written as hex.
      texts[path.string()] = {hash_text(format, hashes.content),
                              hash_text(format, hashes.structure)};
    }
    return texts;
  }
};

TEST_F(TreeOnDisk, EveryFolderMatchesTheSystemToolsInEveryFormat) {
  for (const HashFormat format : FILE_HASH_FORMATS) {
    EXPECT_EQ(texts_of(format), testing::folder_hashes_by_script(format, root.path()))
        << element_name(format);
  }
}

// Fixed once with tests/mhl/folder_hashes.sh on this tree: the root's hashes.
TEST_F(TreeOnDisk, RootMatchesFixedVectors) {
  // Each pair is content, then structure. The xxh64 pair differs from the published root because
  // the added empty folders count.
  const std::map<HashFormat, std::pair<std::string, std::string>> roots = {
      {HashFormat::xxh64, {"070184d794ce8efe", "60d16f4403260186"}},
      {HashFormat::xxh3, {"20b0e7afeb2fab5a", "205c2e35f274483e"}},
      {HashFormat::xxh128,
       {"cb62d5a7ac854771392c7881eed2e7f8", "4284465654cceea02d01583c727c820e"}},
      {HashFormat::md5, {"df2a96d799b98b130803cf6cbf30adf4", "84884c3190a6230b5cd80dc0445b068b"}},
      {HashFormat::sha1,
       {"d358787ed9bf8c7cd7de7e24306e530a8540d94f", "34817426e7208a190cd39654b21ba11706167217"}},
      {HashFormat::c4,
       {"c42bfKjNtpiEkHpdWe7j355mMMRVeCyzU3XHhTrGBG7zfoVFKQV1rUzoCtXAZkHyxujrf4BNE2w9buXCStQjamMcj"
        "z",
        "c43YRWVZ91kfWjoV7BLug9kf3gowpynYXMK8e9xAzGAbkH6cDRADmtzhcaT3NLkhai1ZZxCKdvJczhFAoc7nvEyf6"
        "f"}},
  };
  for (const auto& [format, expected] : roots) {
    // A copy, not a reference: the map that hashed() returns is gone once this statement ends.
    const DirectoryHashes root_hashes = hashed(format).at("");
    EXPECT_EQ(hash_text(format, root_hashes.content), expected.first) << element_name(format);
    EXPECT_EQ(hash_text(format, root_hashes.structure), expected.second) << element_name(format);
  }
}

TEST_F(TreeOnDisk, EmptyFoldersCountAndFilesWithoutADigestAreLeftOut) {
  const auto all = hashed(HashFormat::xxh64);
  EXPECT_EQ(all.size(), 5u);  // ".", Clips, Clips/sub, Clips/sub/deeper, empty
  // An empty folder has no entries, so both of its hashes are the hash of no bytes.
  const Digest nothing = hash_bytes(HashFormat::xxh64, "");
  EXPECT_EQ(all.at("empty").content, nothing);
  EXPECT_EQ(all.at("empty").structure, nothing);

  // With the added folders gone, only .DS_Store and ascmhl set this tree apart from the published
  // one, so the match below shows that neither counts.
  std::filesystem::remove_all(root / "empty");
  std::filesystem::remove_all(root / "Clips/sub");
  const auto without = hashed(HashFormat::xxh64).at("");
  EXPECT_EQ(without.content.hex(), "8d02114c32e28cbe");  // the published example again
  EXPECT_EQ(without.structure.hex(), "f557f8ca8e5a88ef");

  write_file(root / "unknown.bin", "no digest for me");
  const auto unknown =
      folder_hashes_on_disk(root.path(), HashFormat::xxh64,
                            [&](const std::filesystem::path& relative) -> std::optional<Digest> {
                              // Without a digest the file's name must drop out too: a name that
                              // still counted would alter the structure hash. The published value
                              // is expected again only because the added folders were removed
                              // above.
                              if (relative == "unknown.bin") return std::nullopt;
                              return hash_file(root / relative, {HashFormat::xxh64})[0];
                            });
  EXPECT_EQ(unknown.at("").structure.hex(), "f557f8ca8e5a88ef");
}

}  // namespace
}  // namespace sorvane::mhl
