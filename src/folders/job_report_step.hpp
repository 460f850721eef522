#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "fileops/file_ops.hpp"
#include "folders/checked_filing.hpp"
#include "mhl/hash_format.hpp"
#include "report/job_report.hpp"
#include "report/media_read_ahead.hpp"

namespace sorvane::detail {

// Which files the job writes its report as: KELM_REPORT=html, pdf, both or off;
// unset, empty or any other value is both.
report::ReportFormats report_from_environment();

// What the finishing thread learns of each file for the job report: the files
// filed and those that failed, in the batch's order.
class ReportRecords {
 public:
  // format: the history's, whose text each digest takes; none for unchecked copies.
  // The files filed wait in a temporary file of system_dir, and so do their media
  // readings, made as each is filed with media_reader (empty:
  // media_reader::find_media_reader), so that the report finds most of them
  // ready once the last copy is made.
  ReportRecords(std::optional<mhl::HashFormat> format, const std::filesystem::path& system_dir,
                const std::filesystem::path& media_reader = {});

  void filed(const std::filesystem::path& ingest_file, const CopiedFile& copy,
             std::string_view category, report::SenderMark sender = report::SenderMark::none);
  void failed(const std::filesystem::path& ingest_file, std::string err);

  bool any_filed() const { return !facts_.filed.empty(); }
  report::JobFacts& facts() { return facts_; }

 private:
  std::optional<mhl::HashFormat> format_;
  report::JobFacts facts_;
  std::unique_ptr<report::MediaReadAhead> read_ahead_;
};

struct ReportPlace {
  std::filesystem::path runtime_root;  // for the system log
  std::filesystem::path project_root;
  std::string stamp;  // the job log's, so the two names pair up
  std::string exec_id;
  report::ReportFormats formats;
};

// The report's files as written: the page, the PDF (each absent when not asked
// for, or not written).
struct WrittenReport {
  std::optional<std::filesystem::path> html;
  std::optional<std::filesystem::path> pdf;
};

// Writes the job's report into the project's logs folder, as a page, a PDF or
// both, and, with checked filing, records each for the history. Never throws:
// the system log gets one INFO line naming each file, or one WARNING line saying
// why the report could not be written.
// progress is told (files read, files filed) as the report reads the media; once
// stop is requested, the files not yet read are listed without their media facts.
// media_reader: the program that reads them (empty: media_reader::find_media_reader);
// one that cannot be started leaves every media file without facts and
// gets one WARNING line of its own.
WrittenReport write_report_step(const ReportPlace& place, report::JobFacts& facts,
                                CheckedFiling* checked,
                                const std::function<void(std::size_t, std::size_t)>& progress,
                                const std::stop_token& stop,
                                const std::filesystem::path& media_reader = {});

}  // namespace sorvane::detail
