#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "fileops/unique_fd.hpp"
#include "media/media_facts.hpp"

namespace sorvane::media_reader {

// Past a file's time budget, the reader has this long to answer before it is
// killed: its own start (on the first file) and the thumbnail's encoding.
inline constexpr std::chrono::milliseconds ANSWER_MARGIN{2000};

// Reads media files in a child process (the media reader program), one at a time,
// so that a decoder that crashes or hangs on one file costs that file's facts and
// nothing else. The child starts on the first read and serves every later one;
// one that stops (a signal, an exit), overruns its time budget or answers
// something malformed is killed and reaped, its file gets a reading without facts
// whose problem says why, and the next read starts a fresh one.
//
// Not for use from two threads at once.
class MediaReaderProcess {
 public:
  // cannot_start is told once, with the reason, when program cannot be started;
  // every read then comes back without facts, saying so.
  explicit MediaReaderProcess(std::filesystem::path program,
                              std::function<void(const std::string& reason)> cannot_start = {});
  // Ends the child and reaps it.
  ~MediaReaderProcess();
  MediaReaderProcess(const MediaReaderProcess&) = delete;
  MediaReaderProcess& operator=(const MediaReaderProcess&) = delete;

  // As media::read_media, in the child. Never throws but std::bad_alloc.
  media::MediaReading read(const std::filesystem::path& file, media::MediaKind kind,
                           const media::ReadOptions& options);

  // The running child's pid; 0 when none runs.
  pid_t child() const { return pid_; }

 private:
  bool start();
  media::MediaReading ask(const std::filesystem::path& file, media::MediaKind kind,
                          const media::ReadOptions& options);
  std::string end_child(bool kill_first);

  std::filesystem::path program_;
  std::function<void(const std::string&)> cannot_start_;
  std::optional<std::string> start_failure_;
  pid_t pid_ = 0;
  detail::UniqueFd socket_;
};

}  // namespace sorvane::media_reader
