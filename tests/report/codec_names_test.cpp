#include "report/codec_names.hpp"

#include <gtest/gtest.h>

namespace sorvane::report {
namespace {

// Codecs read by their common names; ProRes by its profile; an unknown id as it is.
TEST(CodecNames, ReadAsPeopleCallThem) {
  const struct {
    const char* id;
    const char* profile;
    const char* name;
  } cases[] = {
      {"h264", "High", "H.264"},
      {"mpeg4", "Simple Profile", "MPEG-4 Part 2"},
      {"prores", "HQ", "ProRes 422 HQ"},
      {"prores", "4444", "ProRes 4444"},
      {"prores", "", "ProRes"},
      {"hevc", "Main 10", "H.265 (HEVC)"},
      {"zork", "", "zork"},
  };
  for (const auto& c : cases) EXPECT_EQ(codec_name(c.id, c.profile), c.name) << c.id;
}

}  // namespace
}  // namespace sorvane::report
