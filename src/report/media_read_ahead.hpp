#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/spool_file.hpp"
#include "media/media_facts.hpp"

namespace sorvane::report {

struct ReportOptions;

// How the files read ahead are read; a report reads them as its own options
// say, and takes nothing read ahead unless the two agree.
struct ReadAheadOptions {
  // The media reader program (empty: media_reader::find_media_reader()).
  std::filesystem::path media_reader;
  std::size_t thumbnail_cap;
  media::ReadOptions media;
  std::size_t readers;
  // Where the readings wait for the report (empty: the system's temporary folder).
  std::filesystem::path spool_folder;
};

// The report's media reading made while the job still files: each file filed is
// read on a thread of its own (through a MediaReaderPool) right after its copy,
// from the page cache the copy just filled, and its reading waits in an unnamed
// temporary file until the report is written. The thread filing the files is
// never held up: it only queues the file, and a file that finds the queue full is
// left for the report to read itself.
class MediaReadAhead {
 public:
  explicit MediaReadAhead(ReadAheadOptions options);
  // Files queued are not read; those being read are waited for.
  ~MediaReadAhead();
  MediaReadAhead(const MediaReadAhead&) = delete;
  MediaReadAhead& operator=(const MediaReadAhead&) = delete;

  // Told each filed file in the batch's order (the first is index 0), with its
  // category and its copy's path.
  void filed(std::string_view category, const std::filesystem::path& copy) noexcept;

  // Ends the reading ahead: the files being read are waited for (unless abandon:
  // then they are not kept), the files queued and not yet started are left to
  // the report. Called once, before the readings are taken; later calls do
  // nothing.
  void finish(bool abandon);

  // Whether a report with options reads files as these were read.
  bool reads_as(const ReportOptions& options) const;

  // A file's reading made ahead: by a reader, or here from the file's first bytes
  // (a file no reader would read).
  struct Reading {
    media::MediaReading reading;
    bool by_reader;
  };

  // The reading of the file filed at index, when it was read ahead. Asked in
  // increasing index order, after finish(). Throws std::system_error naming the
  // folder when the readings were not kept.
  std::optional<Reading> reading_of(std::size_t index);

  // How many readings are kept for the report so far.
  std::size_t kept() const { return kept_; }

  // Why the media reader could not be started, once a reader found it could not.
  std::optional<std::string> cannot_start() const;

 private:
  struct Queued {
    std::size_t index;
    std::filesystem::path copy;
    media::MediaKind kind;
    bool thumbnail;
  };
  struct Next {
    std::size_t index;
    bool by_reader;
    std::string payload;
  };

  void read_queued() noexcept;
  void read_through_pool();
  bool wait_for_files(std::unique_lock<std::mutex>& lock);

  ReadAheadOptions options_;
  std::size_t filed_ = 0;        // files told so far (the filing thread's alone)
  std::size_t media_files_ = 0;  // media files among them
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Queued> queue_;
  bool reader_waits_ = false;
  bool finishing_ = false;
  // Set by finish(), seen by the reading thread between two files.
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> abandon_ = false;
  std::atomic<std::size_t> kept_ = 0;
  std::optional<std::string> cannot_start_;
  SpoolFile readings_;  // the reading thread's until finish(), then the report's
  std::optional<SpoolFile::Reader> reader_;
  std::optional<Next> next_;
  std::jthread thread_;  // last: it starts once the members it uses exist
};

}  // namespace sorvane::report
