#pragma once

#include <ctime>
#include <string>

namespace sorvane::mhl {

// Dates in a generation are xs:dateTime in local time with its offset:
// "2026-12-15T11:40:00+00:00". A file's modification time drops its nanoseconds.
std::string xs_date_time(std::time_t when);

// "2026-12-15_114000Z": the UTC part of a generation's file name.
std::string utc_file_stamp(std::time_t when);

}  // namespace sorvane::mhl
