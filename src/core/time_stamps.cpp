#include "core/time_stamps.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace sorvane {

namespace {

std::tm local_tm(std::time_t when) {
  std::tm parts{};
  if (localtime_r(&when, &parts) == nullptr) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot convert time " + std::to_string(when) + " to local time");
  }
  return parts;
}

std::string format_tm(const std::tm& parts, const char* format) {
  std::array<char, 64> buffer{};
  const std::size_t length = std::strftime(buffer.data(), buffer.size(), format, &parts);
  return std::string(buffer.data(), length);
}

// "+HH:MM" / "-HH:MM" from the zone offset of the broken-down time. Seconds of
// historic offsets are dropped, as strftime's %z drops them.
std::string signed_offset(const std::tm& parts) {
  const long offset = parts.tm_gmtoff;
  const long magnitude = std::labs(offset);
  // Sized for any long, so the compiler can prove nothing is cut off.
  std::array<char, 48> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%c%02ld:%02ld", offset < 0 ? '-' : '+',
                magnitude / 3600, (magnitude % 3600) / 60);
  return buffer.data();
}

}  // namespace

std::string local_time(std::time_t when) {
  const std::tm parts = local_tm(when);
  return format_tm(parts, "%Y-%m-%dT%H:%M:%S") + signed_offset(parts);
}

std::string utc_offset_label(std::time_t when) { return "UTC" + signed_offset(local_tm(when)); }

std::string job_stamp(std::time_t when) { return format_tm(local_tm(when), "%y%m%d_%H%M%S"); }

std::string folder_stamp(std::time_t when) { return format_tm(local_tm(when), "%y%m%d_%H%M"); }

}  // namespace sorvane
