/*
 * Checks how a name is split into stem and extension, and how dup_name() joins the two again with
 * a duplicate number between them. One table of names drives both functions.
 */
#include "folders/file_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sorvane {
namespace {

struct NameCase {
  std::string name;
  std::string stem;
  std::string extension;
  std::string first_dup;
};

// Names the case in test listings; bytes outside printable ASCII show as '_'.
void PrintTo(const NameCase& c, std::ostream* os) {
  for (const char ch : c.name) *os << (ch > ' ' && ch < 0x7F ? ch : '_');
}

class FileNameSplit : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameSplit, SplitsAtTheLastDotAfterAnotherCharacter) {
  const NameCase& c = GetParam();
  const FileName parts = split_file_name(c.name);
  EXPECT_EQ(parts.stem, c.stem);
  EXPECT_EQ(parts.extension, c.extension);
  // Number 0 adds no suffix, so the joined parts must give back the name byte for byte.
  EXPECT_EQ(dup_name(parts, 0).native(), c.name);
  EXPECT_EQ(dup_name(parts, 1).native(), c.first_dup);
}

// Leading dots start no extension: "..a" has nothing but dots before its last dot and stays whole,
// while ".tar.gz" splits at its second dot into ".tar" and ".gz".
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameSplit,
    ::testing::Values(NameCase{"A001.MOV", "A001", ".MOV", "A001__DUP1.MOV"},
                      NameCase{"clip.final.mov", "clip.final", ".mov", "clip.final__DUP1.mov"},
                      NameCase{".hidden", ".hidden", "", ".hidden__DUP1"},
                      NameCase{"..a", "..a", "", "..a__DUP1"},
                      NameCase{"...", "...", "", "...__DUP1"}, NameCase{"a.", "a", ".", "a__DUP1."},
                      NameCase{"a..", "a.", ".", "a.__DUP1."},
                      NameCase{"x. ", "x", ". ", "x__DUP1. "},
                      NameCase{".tar.gz", ".tar", ".gz", ".tar__DUP1.gz"},
                      NameCase{"README", "README", "", "README__DUP1"},
                      NameCase{"caf\xE9.jpg", "caf\xE9", ".jpg", "caf\xE9__DUP1.jpg"}));

TEST(FileName, UsesOnlyTheLastComponentOfAPath) {
  // The dot in some.dir belongs to the folder, so it must not start an extension.
  const FileName parts = split_file_name("some.dir/clip");
  EXPECT_EQ(parts.stem, "clip");
  EXPECT_EQ(parts.extension, "");
}

TEST(FileName, NumbersDuplicatesWithoutUpperBound) {
  const FileName parts = split_file_name("clip.mov");
  EXPECT_EQ(dup_name(parts, 2).native(), "clip__DUP2.mov");
  EXPECT_EQ(dup_name(parts, 123456789).native(), "clip__DUP123456789.mov");
}

}  // namespace
}  // namespace sorvane
