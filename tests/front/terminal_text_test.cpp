#include "front/terminal_text.hpp"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

struct SafeCase {
  std::string input;
  std::string expected;
};

TEST(TerminalText, DropsControlsAndReplacesBytesThatAreNotUtf8) {
  const SafeCase cases[] = {
      {"A001.MOV", "A001.MOV"},
      {"S\xC3\xA3o.mov", "S\xC3\xA3o.mov"},        // well-formed UTF-8 kept
      {"\x1b]0;owned\x07x.mov", "]0;ownedx.mov"},  // escape and bell dropped
      {"a\rb\nc\td\x7f", "abcd"},                  // C0 and DEL
      {"a\xC2\x9B"
       "31mb",
       "a31mb"},                                   // C1 CSI dropped
      {"evil\xE2\x80\xAEvom.exe", "evilvom.exe"},  // right-to-left override
      {"\xff\xfe.mov", "??.mov"},                  // not UTF-8
      {"\xC0\xAF", "??"},                          // overlong
      {"\xED\xA0\x80", "???"},                     // surrogate
      {"\xE2\x82", "??"},                          // cut sequence
  };
  for (const auto& c : cases) EXPECT_EQ(terminal_safe(c.input), c.expected) << c.input;
}

TEST(TerminalText, ShortensByCodePointsWithoutSplittingOne) {
  EXPECT_EQ(shorten("abcdef", 6), "abcdef");
  EXPECT_EQ(shorten("abcdefg", 6), "abc...");
  EXPECT_EQ(shorten("\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3", 4), "\xC3\xA3...");
  EXPECT_EQ(shorten("abcdef", 2), "..");
}

}  // namespace
}  // namespace sorvane
