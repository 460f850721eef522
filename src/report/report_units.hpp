#pragma once

#include <cstdint>
#include <string>

// Numbers as the report shows them, with the decimal comma of the interface.
namespace sorvane::report {

std::string format_size(std::uint64_t bytes);  // "512 B", "85,3 MB", "1,20 GB"
std::string format_clock(double seconds);      // "0:07.04", "12:05.00", "1:02:03.00"
// Below a minute in seconds with a decimal ("0,2 s", "59,4 s"), else "1:05", "1:02:03".
std::string format_elapsed(double seconds);
std::string format_rate(int num, int den);             // "25", "29,97"
std::string format_decimal(double value, int places);  // "2,50"

// A throughput: bytes over seconds, a time below a millisecond counted as one (a
// job that took no measurable time is not infinitely fast).
std::uint64_t bytes_per_second(std::uint64_t bytes, double seconds);

}  // namespace sorvane::report
