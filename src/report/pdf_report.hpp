#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "media/media_facts.hpp"

namespace sorvane::report {

struct JobFacts;
struct FiledFile;

// The job report as an A4 PDF, for a mail: the page's content in its order
// (header, totals, categories, failures, then one row per file with its
// thumbnail and its digest in full), drawn with cairo and pango, fonts embedded.
// Rows are drawn as they come and each finished page goes to the file, so a large
// batch does not wait in memory.
class PdfReport {
 public:
  // past_cap: the media files that get no thumbnail. Throws std::system_error
  // naming path when it cannot be started.
  PdfReport(const std::filesystem::path& path, const JobFacts& job, std::string_view lang,
            std::size_t past_cap, std::size_t thumbnail_cap);
  ~PdfReport();
  PdfReport(const PdfReport&) = delete;
  PdfReport& operator=(const PdfReport&) = delete;

  // reading: null for a file that was not read.
  void row(const FiledFile& file, const media::MediaReading* reading);
  // Ends the document; throws std::system_error naming the path when it could
  // not be written (the file is then removed).
  void finish();

 private:
  struct Drawing;
  std::unique_ptr<Drawing> drawing_;
};

}  // namespace sorvane::report
