/*
 * Holds RecordedFileIndex to two references instead of fixed results: path_before must agree with
 * the order of std::filesystem::path, and the index, filled entry by entry, must list the same
 * files as recorded_files() computed from all generations so far. Each round adds one generation,
 * calls finish() and only then compares.
 */
#include "mhl/recorded_file_index.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace sorvane::mhl {
namespace {

TEST(RecordedFileIndex, PathsAreOrderedAsFilesystemPathsOrderThem) {
  // Paths compare element by element, not byte by byte: "a/b" comes before "a-b", since the
  // element "a" is shorter than "a-b", though the byte '-' is smaller than '/'.
  const std::vector<std::string> paths = {"a",   "a/b", "a-b", "a.b",   "ab",       "a/b/c",
                                          "a/a", "b",   "A",   "a b/c", "\xC3\xA9", "a/\xFF"};
  for (const std::string& a : paths) {
    for (const std::string& b : paths) {
      EXPECT_EQ(path_before(a, b), std::filesystem::path(a) < std::filesystem::path(b))
          << a << " / " << b;
    }
  }
}

// Generations of paths that come back, fail, change their hashes, formats and
// sizes (given or not):
// the index lists what recorded_files() lists, generation after generation.
TEST(RecordedFileIndex, ListsWhatRecordedFilesListsAcrossGenerations) {
  // A fixed seed gives the same generations on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const char* names[] = {"a", "a-b", "a/b", "b/c", "b.c", "_VIDEOS/x.mov", "_VIDEOS/x", "z"};
  const HashAction actions[] = {HashAction::original, HashAction::verified, HashAction::failed};
  const HashFormat formats[] = {HashFormat::xxh64, HashFormat::md5, HashFormat::c4};

  std::vector<Generation> generations;
  RecordedFileIndex index;
  for (int g = 0; g < 12; ++g) {
    Generation& generation = generations.emplace_back();
    // From none to nine entries: a generation may be empty, or name the same path twice.
    for (std::size_t e = pick(10); e > 0; --e) {
      HashEntry& entry = generation.hashes.emplace_back();
      entry.path = names[pick(std::size(names))];
      if (pick(4) != 0) entry.size = pick(1000);  // else, as other writers may, none
      for (std::size_t h = pick(3); h > 0; --h) {
        entry.hashes.push_back(
            {formats[pick(3)], std::to_string(pick(100000)), actions[pick(3)], std::nullopt});
      }
      index.add(entry);
    }
    index.finish();

    const std::vector<RecordedFile> expected = recorded_files(generations);
    ASSERT_EQ(index.size(), expected.size()) << "generation " << g;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const RecordedFile file = index.file(i);
      EXPECT_EQ(file.path, expected[i].path);
      EXPECT_EQ(file.size, expected[i].size) << file.path;
      ASSERT_EQ(file.hashes.size(), expected[i].hashes.size()) << file.path;
      for (std::size_t h = 0; h < file.hashes.size(); ++h) {
        EXPECT_EQ(file.hashes[h].format, expected[i].hashes[h].format);
        EXPECT_EQ(file.hashes[h].value, expected[i].hashes[h].value);
      }
      EXPECT_EQ(index.find(expected[i].path.native()), i);
      // A file without a size adds nothing to the total.
      total += expected[i].size.value_or(0);
    }
    EXPECT_EQ(index.total_size(), total);
  }
  EXPECT_EQ(index.find("never"), std::nullopt);
  // A closing slash is part of the text looked up: "a/" does not find "a".
  EXPECT_EQ(index.find("a/"), std::nullopt);
}

}  // namespace
}  // namespace sorvane::mhl
