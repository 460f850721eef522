/*
 * Turns sizes, times and rates into the text a reader sees, with a comma before the decimals.
 * Sizes, times below a minute and fractional rates go through format_decimal, which does the
 * rounding and the comma; times with colons are rounded to a whole count first and then split by
 * integer division. The functions share no state.
 */
#include "report/report_units.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace sorvane::report {

std::string format_decimal(double value, int places) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%.*f", places, value);
  std::string result = text.data();
  for (char& c : result) {
    if (c == '.') c = ',';
  }
  return result;
}

std::string format_size(std::uint64_t bytes) {
  static constexpr std::array<const char*, 5> UNITS = {"kB", "MB", "GB", "TB", "PB"};
  if (bytes < 1000) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  value /= 1000;
  // Stops at PB however large the value: the largest 64-bit count reads "18446,7 PB".
  while (value >= 1000 && unit + 1 < UNITS.size()) {
    value /= 1000;
    ++unit;
  }
  // Two decimals below ten of the unit, one from there on: 1536 bytes become 1.536 and read "1,54
  // kB".
  return format_decimal(value, value < 10 ? 2 : 1) + " " + UNITS[unit];
}

std::string format_elapsed(double seconds) {
  seconds = std::max(0.0, seconds);
  // 59.96 s rounds to "60,0 s": shown as "1:00" instead.
  if (std::round(seconds * 10) < 600) return format_decimal(seconds, 1) + " s";
  const auto total = static_cast<long long>(std::llround(std::max(0.0, seconds)));
  std::array<char, 32> text{};
  if (total >= 3600) {
    std::snprintf(text.data(), text.size(), "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
  } else {
    std::snprintf(text.data(), text.size(), "%lld:%02lld", total / 60, total % 60);
  }
  return text.data();
}

std::string format_clock(double seconds) {
  // Rounding to hundredths before the split lets a carry reach the minutes: 59.996 s is 6000
  // hundredths, so "1:00,00" and not "0:60,00".
  const auto hundredths = static_cast<long long>(std::llround(std::max(0.0, seconds) * 100));
  const long long whole = hundredths / 100;
  std::array<char, 40> text{};
  if (whole >= 3600) {
    std::snprintf(text.data(), text.size(), "%lld:%02lld:%02lld,%02lld", whole / 3600,
                  whole / 60 % 60, whole % 60, hundredths % 100);
  } else {
    std::snprintf(text.data(), text.size(), "%lld:%02lld,%02lld", whole / 60, whole % 60,
                  hundredths % 100);
  }
  return text.data();
}

std::uint64_t bytes_per_second(std::uint64_t bytes, double seconds) {
  return static_cast<std::uint64_t>(static_cast<double>(bytes) / std::max(seconds, 0.001));
}

std::string format_rate(int num, int den) {
  if (den <= 0) return "?";
  if (num % den == 0) return std::to_string(num / den);
  // 30000/1001 comes out as "29,970" and loses its last zero below.
  std::string text = format_decimal(static_cast<double>(num) / den, 3);
  while (text.back() == '0') text.pop_back();
  return text;
}

}  // namespace sorvane::report
