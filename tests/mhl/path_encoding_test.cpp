#include "mhl/path_encoding.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sorvane::mhl {
namespace {

struct Case {
  std::string bytes;
  std::string text;
};

const Case CASES[] = {
    {"_VIDEOS/A001.MOV", "_VIDEOS/A001.MOV"},
    {"_IMAGES/caf\xC3\xA9.jpg", "_IMAGES/caf\xC3\xA9.jpg"},  // UTF-8 stays as it is
    {"_IMAGES/caf\xE9.jpg", "_IMAGES/caf%E9.jpg"},           // Latin-1 byte 0xE9
    {"_FILES/50%.txt", "_FILES/50%25.txt"},
    {"_FILES/%E9", "_FILES/%25E9"},  // looks like an escape, is not one
    {"_FILES/bell\x07.txt", "_FILES/bell%07.txt"},
    {"_FILES/tab\there\r\n", "_FILES/tab%09here%0D%0A"},
    {"_FILES/del\x7F", "_FILES/del%7F"},
    {"_FILES/\xEF\xBF\xBE", "_FILES/%EF%BF%BE"},                     // U+FFFE
    {"_FILES/\xED\xA0\x80", "_FILES/%ED%A0%80"},                     // a surrogate is not UTF-8
    {"_FILES/\xC0\xAF", "_FILES/%C0%AF"},                            // overlong '/'
    {"_FILES/\xF0\x9F\x8E\xAC.mov", "_FILES/\xF0\x9F\x8E\xAC.mov"},  // emoji, 4 bytes
    {"_FILES/<a&b>\"'.txt", "_FILES/<a&b>\"'.txt"},                  // XML escapes them itself
};

TEST(PathEncoding, EncodesOnlyWhatXmlCannotCarryAndDecodesBackToTheBytes) {
  for (const Case& c : CASES) {
    EXPECT_EQ(encode_path(c.bytes), c.text) << c.text;
    EXPECT_EQ(decode_path(c.text).native(), c.bytes) << c.text;
  }
}

TEST(PathEncoding, RefusesABrokenEscape) {
  for (const char* text : {"a%", "a%4", "a%G1", "%%"}) {
    EXPECT_THROW(decode_path(text), PathEncodingError) << text;
  }
}

}  // namespace
}  // namespace sorvane::mhl
