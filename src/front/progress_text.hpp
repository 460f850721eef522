#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The text the window's progress bar shows during a run.
namespace sorvane {

struct RunProgress {
  std::size_t files_done = 0;
  std::size_t files_total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
  double elapsed_seconds = 0;  // since the job started
};

// "3 de 8 arquivos · 1,2 GB/s · 0:42 restantes · Esc cancela". The speed is the
// average since the start; speed and time left appear once there is a speed to
// tell (half a second and some bytes).
std::string progress_bar_text(const RunProgress& progress);

// Decimal units with a decimal comma: "512 B/s", "85,3 MB/s", "1,2 GB/s".
std::string format_rate(double bytes_per_second);

// "0:07", "12:05", "1:02:03"
std::string format_time_left(double seconds);

}  // namespace sorvane
