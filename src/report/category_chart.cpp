/*
 * Builds a bar chart as one SVG string, with a row for each total in the order given: label, bar,
 * then size. Bar lengths are relative to the largest total, and colours come from a fixed table
 * with a fallback for other names.
 */
#include "report/category_chart.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "report/html_text.hpp"
#include "report/report_units.hpp"

namespace sorvane::report {

namespace {

constexpr int LABEL_WIDTH = 90;
constexpr int BAR_WIDTH = 260;
constexpr int VALUE_WIDTH = 90;
constexpr int ROW_HEIGHT = 26;
// Each category keeps its colour from one report to the next.
constexpr std::pair<std::string_view, std::string_view> COLOURS[] = {
    {"_VIDEOS", "#2f6fb0"}, {"_AUDIO", "#c26a16"}, {"_IMAGES", "#3a8a4c"},
    {"_RAW", "#8a3fa0"},    {"_LUTS", "#b0303a"},
};
constexpr std::string_view OTHER_COLOUR = "#5f6b73";

}  // namespace

// The match is exact, case included. The returned view points at a string literal, so it stays
// valid after the call.
std::string_view category_colour(std::string_view category) {
  for (const auto& [name, colour] : COLOURS) {
    if (name == category) return colour;
  }
  return OTHER_COLOUR;
}

std::string category_chart_svg(const std::vector<CategoryTotal>& totals, std::string_view name) {
  // Starting at 1 keeps the division below defined when every total is zero.
  std::uint64_t largest = 1;
  for (const CategoryTotal& total : totals) largest = std::max(largest, total.bytes);
  const int width = LABEL_WIDTH + BAR_WIDTH + VALUE_WIDTH;
  // The 4 is a margin of 2 above and below the rows: three rows give 82.
  const int height = ROW_HEIGHT * static_cast<int>(totals.size()) + 4;
  std::string svg = "<svg role=\"img\" aria-label=\"" + html_escape(name) + "\" width=\"" +
                    std::to_string(width) + "\" height=\"" + std::to_string(height) +
                    "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
                    "\" font-size=\"13\">";
  int row = 0;
  for (const CategoryTotal& total : totals) {
    const int y = row * ROW_HEIGHT + 2;
    // Dividing as doubles keeps the fraction that integers would drop: 50 of 200 bytes gives 65 of
    // 260. The minimum of 2 keeps tiny or zero totals visible.
    const int bar = std::max(2, static_cast<int>(static_cast<double>(total.bytes) /
                                                 static_cast<double>(largest) * BAR_WIDTH));
    svg += "<text x=\"0\" y=\"" + std::to_string(y + 17) + "\">" + html_escape(total.category) +
           "</text>";
    svg += "<rect x=\"" + std::to_string(LABEL_WIDTH) + "\" y=\"" + std::to_string(y + 3) +
           "\" width=\"" + std::to_string(bar) + "\" height=\"" + std::to_string(ROW_HEIGHT - 8) +
           "\" rx=\"3\" fill=\"" + std::string(category_colour(total.category)) + "\"/>";
    // The size follows the bar's end, so a full bar puts it at 356 of the 440 width.
    svg += "<text x=\"" + std::to_string(LABEL_WIDTH + bar + 6) + "\" y=\"" +
           std::to_string(y + 17) + "\">" + format_size(total.bytes) + "</text>";
    ++row;
  }
  return svg + "</svg>";
}

}  // namespace sorvane::report
