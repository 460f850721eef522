#pragma once

#include <cstdint>
#include <vector>

#include "report/category_chart.hpp"
#include "report/job_report.hpp"

namespace sorvane::report {

// The figures the page and the PDF open with: the bytes filed, the filing's
// time, and each category's files and bytes, in the categories' name order.
struct JobTotals {
  std::uint64_t bytes = 0;
  double seconds = 0;  // by the steady clock, else the whole seconds from start to end
  std::vector<CategoryTotal> categories;
};

JobTotals totals_of(const JobFacts& job);

}  // namespace sorvane::report
