// The job report written in-process for a batch of small files that hold no
// media (as noise named .mov reads): the page, the PDF, or both, each timed.
//
// Usage: sorvane-report-writing-bench FOLDER [FILES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "report/job_report.hpp"

namespace fs = std::filesystem;
using sorvane::report::FiledFile;
using sorvane::report::JobFacts;
using sorvane::report::ReportFiles;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [FILES]\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  // Text that is not a number parses as 0, which times a report without rows.
  const std::size_t files = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5000;
  JobFacts job;
  job.project_root = folder / "CLIENT_PROJECT_270104_2113";
  job.version = "bench";
  job.hash_format = "xxh64";
  job.filed = sorvane::report::FiledFiles(folder);
  for (std::size_t i = 0; i < files; ++i) {
    char name[32] = {};
    // Four digits is a minimum width: row 7 is A001_0007.txt, row 10000 takes five digits, and
    // even a 20-digit index fits the 32 bytes.
    std::snprintf(name, sizeof name, "A001_%04zu.txt", i);
    char digest[17] = {};
    // Multiplying by an odd constant modulo 2^64 gives each row a different digest without hashing
    // anything: row 0 is sixteen zeros, row 1 is 9e3779b97f4a7c15. The 17th byte holds the
    // terminator.
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(i) * 0x9e3779b97f4a7c15ULL);
    job.filed.push_back(FiledFile{name, name, "_DOCS", 4096, digest});
  }
  const struct {
    const char* label;
    bool html;
    bool pdf;
  } runs[] = {{"page", true, false}, {"pdf", false, true}, {"both", true, true}};
  for (const auto& run : runs) {
    // Made anew for each run, so the page path of one run cannot carry over into the PDF-only run.
    ReportFiles out;
    if (run.html) out.html = folder / "bench_report.html";
    if (run.pdf) out.pdf = folder / "bench_report.pdf";
    const auto start = std::chrono::steady_clock::now();
    sorvane::report::write_job_report(out, job);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-5s %zu rows  %.1f ms\n", run.label, files, ms);
  }
}
