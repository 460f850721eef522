#pragma once

#include <ctime>
#include <string>

// Local-time stamps, all from the system clock; thread safe (localtime_r).
namespace sorvane {

// "2024-05-01T14:03:22-03:00"; a zero offset is "+00:00".
std::string local_time(std::time_t when = std::time(nullptr));

// "UTC-03:00"
std::string utc_offset_label(std::time_t when = std::time(nullptr));

// "240501_140322"
std::string job_stamp(std::time_t when = std::time(nullptr));

// "240501_1403"
std::string folder_stamp(std::time_t when = std::time(nullptr));

}  // namespace sorvane
