#include "mhl/path_encoding.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mhl/generation.hpp"

namespace sorvane::mhl {
namespace {

struct Case {
  std::string bytes;
  std::string text;
  bool percent_form;
};

// Pairs that read alike: a name in the percent form beside a real file whose name
// is that very text.
const Case CASES[] = {
    {"_VIDEOS/A001.MOV", "_VIDEOS/A001.MOV", false},
    {"_AUDIO/50% mix.wav", "_AUDIO/50% mix.wav", false},
    {"_IMAGES/caf\xC3\xA9.jpg", "_IMAGES/caf\xC3\xA9.jpg", false},  // UTF-8 as it is
    {"_IMAGES/caf\xE9.jpg", "_IMAGES/caf%E9.jpg", true},            // Latin-1 byte 0xE9
    {"_IMAGES/caf%E9.jpg", "_IMAGES/caf%E9.jpg", false},            // ... and its look-alike
    {"_FILES/bell\x07.txt", "_FILES/bell%07.txt", true},
    {"_FILES/bell%07.txt", "_FILES/bell%07.txt", false},
    {"_FILES/50%\xE9", "_FILES/50%25%E9", true},  // '%' itself in the percent form
    {"_FILES/50%25%E9", "_FILES/50%25%E9", false},
    {"_FILES/cr\r", "_FILES/cr%0D", true},  // a reader would make it a line feed
    {"_FILES/tab\there\n", "_FILES/tab\there\n", false},
    {"_FILES/del\x7F", "_FILES/del\x7F", false},
    {"_FILES/\xEF\xBF\xBE", "_FILES/%EF%BF%BE", true},  // U+FFFE
    {"_FILES/\xED\xA0\x80", "_FILES/%ED%A0%80", true},  // a surrogate is not UTF-8
    {"_FILES/\xC0\xAF", "_FILES/%C0%AF", true},         // overlong '/'
    {"_FILES/\xF0\x9F\x8E\xAC.mov", "_FILES/\xF0\x9F\x8E\xAC.mov", false},
    {"_FILES/<a&b>\"'.txt", "_FILES/<a&b>\"'.txt", false},  // XML escapes them itself
    {" ", " ", false},                                      // white space alone
};

TEST(PathEncoding, WritesCarriedNamesAsTheyAreAndTheRestInThePercentForm) {
  for (const Case& c : CASES) {
    const PathText text = path_text(c.bytes);
    EXPECT_EQ(text.text, c.text) << c.text;
    EXPECT_EQ(text.percent_form, c.percent_form) << c.text;
    EXPECT_EQ(path_of_text(c.text, c.percent_form).native(), c.bytes) << c.text;
  }
}

TEST(PathEncoding, LookAlikePairsComeBackAsTheirOwnBytesThroughAGeneration) {
  Generation generation;
  generation.creator = {"2026-12-15T11:40:00+00:00", "host", "Sorvane", "v1", std::nullopt};
  for (const Case& c : CASES) {
    generation.hashes.push_back(
        {c.bytes, 1, std::nullopt, {{HashFormat::xxh64, "00", HashAction::original, {}}}});
    generation.directories.push_back({c.bytes + "/sub", {HashFormat::xxh64, "01", "02", {}}});
  }
  const Generation back = read_generation_xml(generation_xml(generation));
  ASSERT_EQ(back.hashes.size(), std::size(CASES));
  ASSERT_EQ(back.directories.size(), std::size(CASES));
  EXPECT_FALSE(back.earlier_form);
  for (std::size_t i = 0; i < std::size(CASES); ++i) {
    EXPECT_EQ(back.hashes[i].path.native(), CASES[i].bytes) << CASES[i].text;
    EXPECT_EQ(back.directories[i].path.native(), CASES[i].bytes + "/sub") << CASES[i].text;
  }
}

TEST(PathEncoding, RefusesABrokenPercentForm) {
  for (const char* text : {"a%", "a%4", "a%G1", "%%"}) {
    EXPECT_THROW(path_of_text(text, true), PathEncodingError) << text;
    EXPECT_EQ(path_of_text(text, false).native(), text);
  }
}

}  // namespace
}  // namespace sorvane::mhl
