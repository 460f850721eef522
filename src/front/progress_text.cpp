/*
 * Builds the progress bar's line: files done, then the rate and the time left once they can be
 * worked out, then the cancel hint.
 */
#include "front/progress_text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "core/messages.hpp"

namespace sorvane {

namespace {

// Below this the average rests on too little time to mean much; it also keeps the divisor above
// zero.
constexpr double MIN_SECONDS_FOR_RATE = 0.5;
constexpr const char* SEPARATOR = " \u00b7 ";

}  // namespace

std::string format_rate(double bytes_per_second) {
  static constexpr std::array<const char*, 5> UNITS = {"B", "kB", "MB", "GB", "TB"};
  double value = std::max(bytes_per_second, 0.0);
  std::size_t unit = 0;
  // Decimal steps: 1234567 is divided twice and prints as "1,2 MB/s". The second condition stops
  // at TB, however large the value.
  while (value >= 1000 && unit + 1 < UNITS.size()) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%.0f %s/s", value, UNITS[unit]);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s/s", value, UNITS[unit]);
  }
  std::string formatted(text);
  // Turns the decimal point into a comma; the unit names hold no point.
  for (char& c : formatted) {
    if (c == '.') c = ',';
  }
  return formatted;
}

std::string format_time_left(double seconds) {
  // Rounded once, before the split, so the parts agree: 59.6 becomes 60 and prints "1:00", and
  // 3725 prints "1:02:05".
  const long long total = std::llround(std::max(seconds, 0.0));
  const long long hours = total / 3600;
  const long long minutes = total / 60 % 60;
  const long long secs = total % 60;
  char text[32];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, secs);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, secs);
  }
  return text;
}

std::string progress_bar_text(const RunProgress& progress) {
  std::string text = tr("ui.progress_files", {{"done", std::to_string(progress.files_done)},
                                              {"total", std::to_string(progress.files_total)}});
  if (progress.elapsed_seconds >= MIN_SECONDS_FOR_RATE && progress.bytes_done > 0) {
    // The average over the whole run, above zero because bytes_done is. With 30 MB done in 10 s
    // and 90 MB in total, 60 MB remain at 3 MB/s: "0:20".
    const double rate = static_cast<double>(progress.bytes_done) / progress.elapsed_seconds;
    text += SEPARATOR + format_rate(rate);
    // With more bytes done than the total, no remaining time can be given, so the rate stands
    // alone.
    if (progress.bytes_total >= progress.bytes_done) {
      const double left = static_cast<double>(progress.bytes_total - progress.bytes_done) / rate;
      text += SEPARATOR + tr("ui.progress_remaining", {{"time", format_time_left(left)}});
    }
  }
  return text + SEPARATOR + tr("ui.progress_cancel_hint");
}

}  // namespace sorvane
