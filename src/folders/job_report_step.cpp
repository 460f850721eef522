/*
 * Gathers the facts of a job report while files are being filed, then writes the report from them.
 * ReportRecords takes one record per filed or failed file and has media readings started early;
 * write_report_step then gets the same facts, adds the project-wide ones, has the page and PDF
 * written and enters each in the history when filing is checked. A failure during that writing
 * ends as a log line and an empty result, so the caller's job goes on.
 */
#include "folders/job_report_step.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

#include "core/environment.hpp"
#include "core/failure_kind.hpp"
#include "core/logger.hpp"
#include "core/version.hpp"
#include "fileops/file_state.hpp"
#include "folders/percent_log_text.hpp"
#include "mhl/digest.hpp"
#include "mhl/file_hash.hpp"
#include "mhl/generation_builder.hpp"
#include "mhl/hash_format.hpp"
#include "mhl/hash_text.hpp"

namespace sorvane::detail {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view MODULE = "folders_module";

// The digest as the history writes it: hex, or a C4 ID for c4.
std::string history_text(const std::optional<mhl::HashFormat>& format,
                         const std::string& raw_digest) {
  // Empty text stands for "no hash": either the copies were unchecked or this one brought no
  // digest. Otherwise the raw bytes are converted, so an 8-byte xxh64 digest becomes 16 hex
  // digits.
  if (!format || raw_digest.empty()) return {};
  return mhl::hash_text(
      *format, mhl::Digest(std::span<const std::uint8_t>(
                   reinterpret_cast<const std::uint8_t*>(raw_digest.data()), raw_digest.size())));
}

// The report's own record in the history, by the bytes on the disk.
void record_report(const fs::path& project_root, const fs::path& report, CheckedFiling& checked) {
  struct stat status {};
  // Taken before the hash is read, so the recorded state is never newer than the bytes hashed. A
  // failure here throws, and write_report_step turns it into its warning line.
  if (::stat(report.c_str(), &status) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot stat " + report.string());
  }
  // One format is asked for, so the first digest is the only one wanted.
  const mhl::Digest digest = mhl::hash_file(report, {checked.format()}).front();
  const std::span<const std::uint8_t> bytes = digest.bytes();
  checked.record(project_root, report, file_state_of(status),
                 std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

// Words are matched exactly: "PDF" in capitals falls through to the default, as a misspelling
// does.
report::ReportFormats report_from_environment() {
  const std::optional<std::string> value = get_environment("KELM_REPORT");
  if (!value) return {};
  if (*value == "off") return {false, false};
  if (*value == "html") return {true, false};
  if (*value == "pdf") return {false, true};
  return {};
}

ReportRecords::ReportRecords(std::optional<mhl::HashFormat> format, const fs::path& system_dir,
                             const fs::path& media_reader)
    : format_(format) {
  facts_.filed = report::FiledFiles(system_dir);
  // Read as the report reads by default.
  const report::ReportOptions report;
  // These settings come from a default ReportOptions, which write_report_step starts from too.
  // Change them on one side alone and the readings made ahead no longer use the settings of the
  // report.
  read_ahead_ = std::make_unique<report::MediaReadAhead>(report::ReadAheadOptions{
      media_reader, report.thumbnail_cap, report.media, report.readers, system_dir});
  // A borrowed pointer: read_ahead_ keeps the ownership, so the facts must not be used once this
  // object is gone.
  facts_.read_ahead = read_ahead_.get();
}

void ReportRecords::filed(const fs::path& ingest_file, const CopiedFile& copy,
                          std::string_view category, report::SenderMark sender) {
  // The reading needs the copy's full path, which the record below does not keep.
  read_ahead_->filed(category, copy.path);
  // Names alone: a path object of many parts costs some 300 bytes a file more.
  facts_.filed.push_back({ingest_file.filename(), copy.path.filename(), std::string(category),
                          static_cast<std::uint64_t>(copy.copy.size),
                          history_text(format_, copy.digest), sender});
}

void ReportRecords::failed(const fs::path& ingest_file, std::string err) {
  facts_.failed.push_back({ingest_file.filename(), std::move(err)});
}

WrittenReport write_report_step(const ReportPlace& place, report::JobFacts& facts,
                                CheckedFiling* checked,
                                const std::function<void(std::size_t, std::size_t)>& progress,
                                const std::stop_token& stop, const fs::path& media_reader) {
  const fs::path logs = place.project_root / "logs";
  report::ReportFiles files;
  if (place.formats.html) files.html = logs / report::report_file_name(place.stamp, place.exec_id);
  if (place.formats.pdf) {
    files.pdf = logs / report::report_file_name(place.stamp, place.exec_id, ".pdf");
  }
  // From here on each failure, whether in writing, hashing, recording or logging, lands in the
  // handler below instead of reaching the job.
  try {
    facts.project_root = place.project_root;
    facts.host = mhl::host_name();
    facts.version = std::string(APP_VERSION_LABEL);
    if (checked != nullptr) facts.hash_format = std::string(mhl::element_name(checked->format()));
    // Announces the total before the first file is read, so a display can start at 0 of it.
    if (progress) progress(0, facts.filed.size());
    report::ReportOptions options;
    options.progress = progress;
    options.stopped = [stop] { return stop.stop_requested(); };
    options.media_reader = media_reader;
    // Holds place by reference, so this callback must not outlive the call. It swallows its own
    // logging failure, which would otherwise abandon the report.
    options.media_reader_failed = [&place](const std::string& reason) {
      try {
        sorvane::log("WARNING", MODULE,
                     "JOB_REPORT_MEDIA_READER_FAILED reason=" + percent_log_text(reason),
                     place.runtime_root);
      } catch (...) {
        // The report is still written, without media facts.
      }
    };
    report::write_job_report(files, facts, options);
    // Runs after both files are complete, since the history hashes them from the disk. Each file
    // is recorded before its INFO line, so a logged path has already passed the recording when
    // filing is checked.
    for (const std::optional<fs::path>* written : {&files.html, &files.pdf}) {
      if (!*written) continue;
      if (checked != nullptr) record_report(place.project_root, **written, *checked);
      sorvane::log("INFO", MODULE, "JOB_REPORT path=" + percent_log_text((*written)->native()),
                   place.runtime_root);
    }
    return {files.html, files.pdf};
  } catch (...) {
    // Kept as a pointer because it is used twice: rethrown for its message, and handed to
    // failure_kind for the err= word.
    const std::exception_ptr failure = std::current_exception();
    std::string reason = "unknown failure";
    try {
      // Rethrowing is how the text is reached; something not derived from std::exception leaves
      // the reason at "unknown failure".
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      reason = error.what();
    } catch (...) {
    }
    try {
      sorvane::log(
          "WARNING", MODULE,
          "JOB_REPORT_FAILED err=" + failure_kind(failure) + " reason=" + percent_log_text(reason),
          place.runtime_root);
    } catch (...) {
      // The report is a courtesy: not even its warning fails the job.
    }
  }
  // Reached only after a failure: both paths are absent.
  return {};
}

}  // namespace sorvane::detail
