#include "mhl/directory_hash.hpp"

#include <gtest/gtest.h>

#include "mhl/hasher.hpp"

namespace sorvane::mhl {
namespace {

Digest hex(std::string_view text) { return *Digest::from_hex(text); }

TEST(DirectoryHash, ListHashSortsByHexText) {
  EXPECT_EQ(list_hash(HashFormat::xxh64, {hex("bb"), hex("aa10"), hex("aa01"), hex("aa")}).hex(),
            "c4e803e454029ee4");
}

// The format's published example: Clips/ with two clips, and Sidecar.txt beside it.
const std::string SIDECAR = "BLOREM ipsum dolor sit amet, consetetur sadipscing elitr.\n";

TEST(DirectoryHash, ClipsFolderAndRootMatchThePublishedExample) {
  const Digest clip6 = hash_bytes(HashFormat::xxh64, "abcd\n");
  const Digest clip7 = hash_bytes(HashFormat::xxh64, "def\n");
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

TEST(DirectoryHash, TreeOfFilesGivesTheSameFoldersAndLeavesIgnoredNamesOut) {
  const std::vector<TreeFile> files = {
      {"Clips/A002C007_141024_R2EC.mov", hash_bytes(HashFormat::xxh64, "def\n")},
      {"Sidecar.txt", hash_bytes(HashFormat::xxh64, SIDECAR)},
      {"Clips/A002C006_141024_R2EC.mov", hash_bytes(HashFormat::xxh64, "abcd\n")},
      {"Clips/.DS_Store", hash_bytes(HashFormat::xxh64, "junk")},
      {"ascmhl/0001_x.mhl", hash_bytes(HashFormat::xxh64, "history")},
  };
  const auto folders = tree_hashes(HashFormat::xxh64, files);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders.at("Clips").content.hex(), "4c226b42e27d7af3");
  EXPECT_EQ(folders.at("Clips").structure.hex(), "906faa843d591a9f");
  EXPECT_EQ(folders.at("").content.hex(), "8d02114c32e28cbe");
  EXPECT_EQ(folders.at("").structure.hex(), "f557f8ca8e5a88ef");
}

TEST(DirectoryHash, StructureChangesWithANameButContentDoesNot) {
  const Digest a = hash_bytes(HashFormat::xxh64, "abcd\n");
  const auto before = directory_hashes(HashFormat::xxh64, {{"a.mov", a, a}});
  const auto renamed = directory_hashes(HashFormat::xxh64, {{"b.mov", a, a}});
  EXPECT_EQ(before.content, renamed.content);
  EXPECT_FALSE(before.structure == renamed.structure);
}

}  // namespace
}  // namespace sorvane::mhl
