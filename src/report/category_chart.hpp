#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sorvane::report {

struct CategoryTotal {
  std::string category;  // "_VIDEOS"
  std::size_t count = 0;
  std::uint64_t bytes = 0;
};

// An inline SVG bar chart of the bytes of each category, the largest bar full width.
std::string category_chart_svg(const std::vector<CategoryTotal>& totals);

}  // namespace sorvane::report
