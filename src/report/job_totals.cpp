/*
 * Sums a job's filed files in one pass over their spool.
 */
#include "report/job_totals.hpp"

#include <map>
#include <string>

namespace sorvane::report {

JobTotals totals_of(const JobFacts& job) {
  JobTotals totals;
  std::map<std::string, CategoryTotal> categories;
  job.filed.each([&](const FiledFile& file) {
    totals.bytes += file.size;
    // The first file of a category creates its entry.
    CategoryTotal& total = categories[file.category];
    total.category = file.category;
    ++total.count;
    total.bytes += file.size;
  });
  // A negative job.seconds means unmeasured: start 100 and end 107 give 7.0.
  totals.seconds = job.seconds >= 0 ? job.seconds : static_cast<double>(job.end - job.start);
  for (auto& [name, total] : categories) totals.categories.push_back(std::move(total));
  return totals;
}

}  // namespace sorvane::report
