#include "report/report_units.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace sorvane::report {
namespace {

// Below a minute a job's time reads in seconds with a decimal; rounding up to a
// minute switches to the clock form, never "60,0 s".
TEST(ReportUnits, ElapsedTimeReadsInSecondsBelowAMinute) {
  const struct {
    double seconds;
    const char* shown;
  } cases[] = {
      {0.0, "0,0 s"},  {0.16, "0,2 s"}, {0.04, "0,0 s"},   {7.26, "7,3 s"}, {59.94, "59,9 s"},
      {59.96, "1:00"}, {65.2, "1:05"},  {3723, "1:02:03"}, {-1, "0,0 s"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_elapsed(c.seconds), c.shown) << c.seconds;
}

// The throughput divides by the measured time, not whole seconds; no time at all
// counts as a millisecond.
TEST(ReportUnits, ThroughputDividesByTheMeasuredTime) {
  EXPECT_EQ(bytes_per_second(7'750'000, 0.16), 48'437'500u);
  EXPECT_EQ(bytes_per_second(2'090'000, 0.1), 20'900'000u);
  EXPECT_EQ(bytes_per_second(1'000, 0.0), 1'000'000u);
  EXPECT_EQ(format_size(bytes_per_second(7'750'000, 0.16)), "48,4 MB");
}

}  // namespace
}  // namespace sorvane::report
