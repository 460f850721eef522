#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/spool_file.hpp"
#include "media/media_facts.hpp"
#include "media_reader/media_reader_pool.hpp"

// The job report: one self-contained HTML page per job, to hand to whoever
// receives the files. It opens offline (images as data: URIs, the chart as inline
// SVG), prints, and reads on a phone.
namespace sorvane::report {

class MediaReadAhead;

// Whether a file was held to a hash list its delivery brought.
enum class SenderMark { none, matched, unlisted };

struct FiledFile {
  std::filesystem::path name;  // the file's name in 00_INGEST, as it was
  // Its category copy, read for the media facts: its name in the project's
  // category folder (a full path also does).
  std::filesystem::path copy;
  std::string category;  // "_VIDEOS"
  std::uint64_t size = 0;
  std::string digest;  // as the history records it (hex, or a C4 ID); empty when unchecked
  SenderMark sender = SenderMark::none;
};

// How many files of the batch matched the hash lists it brought, of how many.
struct SenderSummary {
  std::size_t matched = 0;
  std::size_t files = 0;
};

// The files a job filed, in its order, kept in an unnamed temporary file rather
// than memory (core/spool_file.hpp): a batch may hold a million frames.
class FiledFiles {
 public:
  // folder: where the temporary file goes (empty: the system's temporary folder).
  explicit FiledFiles(std::filesystem::path folder = {}) : file_(std::move(folder)) {}

  void push_back(const FiledFile& file);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // Hands each file to each, in order; file is valid during the call. Throws
  // std::system_error naming the folder when the files were not kept.
  void each(const std::function<void(const FiledFile& file)>& each) const;

 private:
  SpoolFile file_;
  std::size_t count_ = 0;
};

struct FailedFile {
  std::filesystem::path name;
  std::string err;  // the job log's err word: "no_space_on_device"
};

struct JobFacts {
  std::filesystem::path project_root;
  std::string client;
  std::string project;
  std::time_t start = 0;
  std::time_t end = 0;
  // How long the filing took by a steady clock; negative: end - start.
  double seconds = -1;
  std::string host;
  std::string version;
  std::string hash_format;  // "xxh64"; empty when the copies were not checked
  FiledFiles filed;
  std::vector<FailedFile> failed;
  std::optional<SenderSummary> sender;  // when the batch brought a list that was read
  // The batch's folders on its mirror drives (MIRROR/{project folder name}), in
  // the order given; empty without mirrors.
  std::vector<std::filesystem::path> mirrors;
  // The media readings made while the job filed (owned by whoever told it the
  // files); none: the report reads every file itself.
  MediaReadAhead* read_ahead = nullptr;
};

// Only the first this many media files of a job get a thumbnail, so that the
// report of a very large batch stays small and quick; the report says so.
inline constexpr std::size_t THUMBNAIL_CAP = 500;

struct ReportOptions {
  std::size_t thumbnail_cap = THUMBNAIL_CAP;
  media::ReadOptions media;
  std::string lang;  // empty: the interface's language
  // Told after each filed file is read: (files read, files filed).
  std::function<void(std::size_t, std::size_t)> progress;
  // Once this says so, the files not yet read are listed without facts or
  // thumbnail (a stop requested while the report is written).
  std::function<bool()> stopped;
  // The media reader program that reads the facts and thumbnails, started on the
  // first media file (empty: media_reader::find_media_reader()).
  std::filesystem::path media_reader;
  // How many reader processes read at once (media_reader::default_reader_count).
  std::size_t readers = media_reader::default_reader_count();
  // Told why, once, when the media reader cannot be started: every media file
  // is then listed without facts.
  std::function<void(const std::string& reason)> media_reader_failed;
};

// Which files the report is written as: KELM_REPORT=html, pdf or both.
struct ReportFormats {
  bool html = true;
  bool pdf = true;
  bool any() const { return html || pdf; }
};

// The report's file name for a job log's stamp and exec id: REPORT_<stamp>_<id>
// and extension (".html", ".pdf").
std::string report_file_name(const std::string& stamp, const std::string& exec_id,
                             std::string_view extension = ".html");

// Where the report goes: the page, the PDF, or both (the media are read once).
struct ReportFiles {
  std::optional<std::filesystem::path> html;
  std::optional<std::filesystem::path> pdf;
};

// Writes the report of job to each file (replacing a file there). Throws
// std::system_error (or std::bad_alloc) naming the path when it cannot.
void write_job_report(const ReportFiles& files, const JobFacts& job,
                      const ReportOptions& options = {});

// The page alone.
inline void write_job_report(const std::filesystem::path& path, const JobFacts& job,
                             const ReportOptions& options = {}) {
  write_job_report(ReportFiles{path, std::nullopt}, job, options);
}

}  // namespace sorvane::report
