/*
 * Draws one row per category, in the order given: name, bar and size. Bars are scaled against the
 * largest total.
 */
#include "report/category_chart.hpp"

#include <algorithm>
#include <array>

#include "report/html_text.hpp"
#include "report/report_units.hpp"

namespace sorvane::report {

namespace {

// Widths in pixels: 90 + 260 + 90 makes a chart 440 wide.
constexpr int LABEL_WIDTH = 90;
constexpr int BAR_WIDTH = 260;
constexpr int VALUE_WIDTH = 90;
constexpr int ROW_HEIGHT = 26;
constexpr std::array<const char*, 6> COLOURS = {"#2f6fb0", "#c26a16", "#3a8a4c",
                                                "#8a3fa0", "#b0303a", "#5f6b73"};

}  // namespace

std::string category_chart_svg(const std::vector<CategoryTotal>& totals) {
  // Starts at 1, so the division below is never by zero, even when each total is 0.
  std::uint64_t largest = 1;
  for (const CategoryTotal& total : totals) largest = std::max(largest, total.bytes);
  const int width = LABEL_WIDTH + BAR_WIDTH + VALUE_WIDTH;
  // Three rows give 26 * 3 + 4 = 82, the 4 being a margin of 2 above and below.
  const int height = ROW_HEIGHT * static_cast<int>(totals.size()) + 4;
  std::string svg = "<svg role=\"img\" width=\"" + std::to_string(width) + "\" height=\"" +
                    std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
                    std::to_string(height) + "\" font-size=\"13\">";
  int row = 0;
  for (const CategoryTotal& total : totals) {
    const int y = row * ROW_HEIGHT + 2;
    // Half the largest total gives 130 pixels. A tiny or zero one rounds down to 0 and is raised
    // to 2, so its bar stays visible.
    const int bar = std::max(2, static_cast<int>(static_cast<double>(total.bytes) /
                                                 static_cast<double>(largest) * BAR_WIDTH));
    svg += "<text x=\"0\" y=\"" + std::to_string(y + 17) + "\">" + html_escape(total.category) +
           "</text>";
    // The colours repeat: a seventh row takes the first again.
    svg += "<rect x=\"" + std::to_string(LABEL_WIDTH) + "\" y=\"" + std::to_string(y + 3) +
           "\" width=\"" + std::to_string(bar) + "\" height=\"" + std::to_string(ROW_HEIGHT - 8) +
           "\" rx=\"3\" fill=\"" + COLOURS[static_cast<std::size_t>(row) % COLOURS.size()] + "\"/>";
    svg += "<text x=\"" + std::to_string(LABEL_WIDTH + bar + 6) + "\" y=\"" +
           std::to_string(y + 17) + "\">" + format_size(total.bytes) + "</text>";
    ++row;
  }
  return svg + "</svg>";
}

}  // namespace sorvane::report
