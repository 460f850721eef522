#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/media_facts.hpp"

namespace sorvane::media_reader {

// How many files the pool reads at once: one a core, at most four.
std::size_t default_reader_count();

// Reads media files on several media reader processes at once (each its own
// MediaReaderProcess on a thread of its own, so a crash or hang still costs one
// file), handing the readings back in the order the files were given. The
// caller bounds what waits: each file given and not yet taken holds one reading.
//
// Not for use from two threads at once.
class MediaReaderPool {
 public:
  // cannot_start is told once, whichever reader found that program cannot be
  // started. No thread and no process starts before the first file.
  MediaReaderPool(std::filesystem::path program,
                  std::function<void(const std::string& reason)> cannot_start = {},
                  std::size_t readers = default_reader_count());
  // Files given and not taken are not read; those being read are waited for.
  ~MediaReaderPool();
  MediaReaderPool(const MediaReaderPool&) = delete;
  MediaReaderPool& operator=(const MediaReaderPool&) = delete;

  void give(const std::filesystem::path& file, media::MediaKind kind,
            const media::ReadOptions& options);
  // The reading of the oldest file given and not yet taken, once it is read.
  media::MediaReading take();

 private:
  struct Slot {
    std::filesystem::path file;
    media::MediaKind kind;
    media::ReadOptions options;
    bool started = false;
    std::optional<media::MediaReading> reading;
  };

  void serve();

  std::filesystem::path program_;
  std::function<void(const std::string&)> cannot_start_;
  std::once_flag told_;
  std::size_t reader_count_;
  std::vector<std::jthread> readers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Slot> slots_;  // every file given and not taken, oldest first
  bool closing_ = false;
};

}  // namespace sorvane::media_reader
