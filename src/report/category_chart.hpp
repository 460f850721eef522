#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::report {

struct CategoryTotal {
  std::string category;  // "_VIDEOS"
  std::size_t count = 0;
  std::uint64_t bytes = 0;
};

// A category's colour ("#2f6fb0"), the same in every report and on paper.
std::string_view category_colour(std::string_view category);

// An inline SVG bar chart of the bytes of each category, the largest bar full
// width, named for screen readers (name: its text, not yet escaped).
std::string category_chart_svg(const std::vector<CategoryTotal>& totals, std::string_view name);

}  // namespace sorvane::report
