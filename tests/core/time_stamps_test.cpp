/*
 * Checks how one fixed instant is written as text in three time zones, with TZ switched for the
 * whole process on each pass of the loop and put back before the next.
 */
#include "core/time_stamps.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace sorvane {
namespace {

// Sets TZ for one test and restores it afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // Copied at once, since setenv may invalidate the pointer from getenv. An unset TZ leaves
    // saved_ empty, which the destructor tells apart from a TZ set to "".
    if (const char* value = std::getenv("TZ")) saved_ = value;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

// 2024-05-01T17:03:22Z
constexpr std::time_t MOMENT = 1714583002;

struct ZoneCase {
  const char* zone;
  std::string local;
  std::string label;
  std::string job;
  std::string folder;
};

TEST(TimeStamps, FormatsInLocalZoneWithColonInOffset) {
  // Kolkata has a half-hour offset: 17:03:22 plus 5:30 gives 22:33:22, so an offset cut to whole
  // hours would fail here.
  const ZoneCase cases[] = {
      {"America/Sao_Paulo", "2024-05-01T14:03:22-03:00", "UTC-03:00", "240501_140322",
       "240501_1403"},
      {"UTC", "2024-05-01T17:03:22+00:00", "UTC+00:00", "240501_170322", "240501_1703"},
      {"Asia/Kolkata", "2024-05-01T22:33:22+05:30", "UTC+05:30", "240501_223322", "240501_2233"},
  };
  for (const auto& c : cases) {
    TimeZone zone(c.zone);
    EXPECT_EQ(local_time(MOMENT), c.local) << c.zone;
    EXPECT_EQ(utc_offset_label(MOMENT), c.label) << c.zone;
    EXPECT_EQ(job_stamp(MOMENT), c.job) << c.zone;
    EXPECT_EQ(folder_stamp(MOMENT), c.folder) << c.zone;
  }
}

}  // namespace
}  // namespace sorvane
