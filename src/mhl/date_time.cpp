/*
 * Formats times as text: local ones through local_time(), UTC ones through gmtime_r, which fails
 * when the year does not fit a std::tm.
 */
#include "mhl/date_time.hpp"

#include <array>
#include <stdexcept>

#include "core/time_stamps.hpp"

namespace sorvane::mhl {

std::string xs_date_time(std::time_t when) { return local_time(when); }

std::string utc_file_stamp(std::time_t when) {
  std::tm utc{};
  if (gmtime_r(&when, &utc) == nullptr) throw std::runtime_error("time out of range");
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%d_%H%M%SZ", &utc);
  return text.data();
}

}  // namespace sorvane::mhl
