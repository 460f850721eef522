#include "cli/progress_line.hpp"

#include <gtest/gtest.h>

namespace sorvane::cli {
namespace {

TEST(ProgressLine, FormatsBytesAndDurations) {
  EXPECT_EQ(format_bytes(0), "0 B");
  EXPECT_EQ(format_bytes(1023), "1023 B");
  EXPECT_EQ(format_bytes(4096), "4.0 KiB");
  EXPECT_EQ(format_bytes(256ull << 20), "256.0 MiB");
  EXPECT_EQ(format_bytes(3ull << 29), "1.5 GiB");
  EXPECT_EQ(format_duration(7.4), "0:07");
  EXPECT_EQ(format_duration(725), "12:05");
  EXPECT_EQ(format_duration(3723), "1:02:03");
  EXPECT_EQ(format_duration(-5), "0:00");
}

TEST(ProgressLine, ShowsCountsRateTimeLeftAndSafeName) {
  ProgressSnapshot s;
  s.files_done = 3;
  s.files_total = 40;
  s.bytes_done = 10ull << 20;
  s.bytes_total = 30ull << 20;
  s.elapsed_seconds = 2;
  s.current_name = "\x1b[2Jclip.mov";
  EXPECT_EQ(render_progress_line(s),
            "3/40 files  10.0 MiB/30.0 MiB  5.0 MiB/s  0:04 left  [2Jclip.mov");
}

TEST(ProgressLine, UnknownRateBeforeAnyByteIsDone) {
  ProgressSnapshot s;
  s.files_total = 2;
  s.bytes_total = 100;
  EXPECT_EQ(render_progress_line(s), "0/2 files  0 B/100 B  -- /s  --:-- left");
}

}  // namespace
}  // namespace sorvane::cli
