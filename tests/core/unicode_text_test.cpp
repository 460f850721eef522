/*
 * Compares the results of trimming, case mapping, decomposition and ASCII filtering with exact
 * UTF-8 byte strings. Ill-formed bytes are mixed in because these helpers must not reject or
 * replace them, except for the ASCII filter, which drops them.
 */
#include "core/unicode_text.hpp"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

struct TrimCase {
  std::string input;
  std::string both;
  std::string trailing;
};

TEST(UnicodeText, TrimsOnlyWhiteSpaceCharacters) {
  const TrimCase cases[] = {
      {"", "", ""},
      {"  a b  ", "a b", "  a b"},
      {"\t\n\v\f\r a \u00a0\u2003\u3000", "a", "\t\n\v\f\r a"},
      // U+001C..U+001F are separators to some libraries but not White_Space.
      {"\x1c"
       "a\x1f",
       "\x1c"
       "a\x1f",
       "\x1c"
       "a\x1f"},
      // Ill-formed bytes are not white space and survive untouched.
      {" \xff a \xc3 ", "\xff a \xc3", " \xff a \xc3"},
      {"\u200b", "\u200b", "\u200b"},  // zero width space is not White_Space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.input), c.both) << c.input;
    EXPECT_EQ(trim_trailing_white_space(c.input), c.trailing) << c.input;
  }
}

// Full mapping may change the length: one sharp s becomes "SS", and U+0130 becomes "i" followed by
// the combining dot U+0307.
TEST(UnicodeText, FullCaseMappingWithRootLocale) {
  EXPECT_EQ(to_upper_full("stra\u00dfe"), "STRASSE");
  EXPECT_EQ(to_upper_full("i"), "I");  // no Turkish dotted capital
  EXPECT_EQ(to_lower_full("I.CUBE"), "i.cube");
  EXPECT_EQ(to_lower_full("\u0130"), "i\u0307");
  EXPECT_EQ(to_upper_full("s\u00e3o"), "S\u00c3O");
}

TEST(UnicodeText, IllFormedBytesPassThroughCaseMappingAndNfkd) {
  // The bytes ed a0 80 encode a surrogate, which UTF-8 forbids. The literal is split because a hex
  // escape takes every hex digit after it, so "\xffb" would be read as one escape.
  const std::string mixed =
      "a\xff"
      "b\xc3"
      "c\xed\xa0\x80"
      "\u00df";
  EXPECT_EQ(to_upper_full(mixed),
            "A\xff"
            "B\xc3"
            "C\xed\xa0\x80"
            "SS");
  EXPECT_EQ(to_lower_full(mixed),
            "a\xff"
            "b\xc3"
            "c\xed\xa0\x80"
            "\u00df");
  EXPECT_EQ(nfkd("\xfe\u00e9"),
            "\xfe"
            "e\u0301");
}

TEST(UnicodeText, CompatibilityDecomposition) {
  EXPECT_EQ(nfkd("\u00e9"), "e\u0301");
  EXPECT_EQ(nfkd("\ufb01"), "fi");
  EXPECT_EQ(nfkd("\u2460"), "1");
  EXPECT_EQ(nfkd("plain"), "plain");
}

TEST(UnicodeText, AsciiChecks) {
  EXPECT_TRUE(is_ascii(""));
  // The length is given because a plain literal would end at the NUL; 0x7f is the highest ASCII
  // value.
  EXPECT_TRUE(is_ascii(std::string("a\0\x7f", 3)));
  EXPECT_FALSE(is_ascii("caf\u00e9"));
  EXPECT_FALSE(is_ascii("\xff"));
  // Both bytes of the accented letter and the stray 0xff go, while the space stays.
  EXPECT_EQ(drop_non_ascii("abc \u00e9\xff!"), "abc !");
}

}  // namespace
}  // namespace sorvane
