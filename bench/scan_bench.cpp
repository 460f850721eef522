// Times scan_ingest() over the ingest folder of KELM_RUNTIME (run by hand from
// job_vs_cp.sh). Prints the file count and the median and fastest of the rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/settings.hpp"
#include "folders/job_settings.hpp"
#include "folders/scan.hpp"

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  sorvane::setup_folders_module(sorvane::settings());
  std::vector<double> millis;
  std::size_t files = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const sorvane::ScanResult scan = sorvane::scan_ingest();
    const auto stop = std::chrono::steady_clock::now();
    files = scan.files.size();
    millis.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  std::sort(millis.begin(), millis.end());
  std::printf("scan_ingest files=%zu median_ms=%.1f min_ms=%.1f rounds=%d\n", files,
              millis[millis.size() / 2], millis.front(), rounds);
  return 0;
}
