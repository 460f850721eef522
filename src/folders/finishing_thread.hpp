#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <thread>

#include "folders/prepared_file.hpp"

namespace sorvane::detail {

// The second thread of a batch. While the job thread copies the next files, this
// one finishes the files before them, in the order handed over (names each copy,
// moves the original into the backup, logs).
//
// The job thread may run a few files ahead, so that neither side waits for the
// other on every file: at most MAX_FILES_AHEAD files handed over and not yet
// finished, holding at most MAX_BYTES_AHEAD bytes between them. A file larger
// than that is handed over only once every file before it is finished: the copy
// a finishing read-back reads is then still in the page cache, and a stop throws
// away at most one large copy.
class FinishingThread {
 public:
  static constexpr std::uint32_t MAX_FILES_AHEAD = 32;
  static constexpr std::uint64_t MAX_BYTES_AHEAD = std::uint64_t{64} << 20;

  // finish returns false to finish nothing more: the files handed over after it
  // are dropped (a prepared copy dropped leaves nothing). An exception escaping
  // it does the same and is kept for finish_all().
  using Finish = std::function<bool(PreparedFile&)>;

  explicit FinishingThread(Finish finish);
  // Finishes what was handed over, then ends the thread.
  ~FinishingThread();
  FinishingThread(const FinishingThread&) = delete;
  FinishingThread& operator=(const FinishingThread&) = delete;

  // Waits until a file of `bytes` bytes may be handed over. Returns false once
  // finishing has stopped.
  bool wait_for_room(std::uint64_t bytes);

  // Hands over the next file, once wait_for_room(bytes) said true.
  void hand_over(PreparedFile file, std::uint64_t bytes);

  // Waits until every file handed over is finished or dropped; returns the
  // exception that stopped finishing, if one did.
  std::exception_ptr finish_all();

 private:
  void run();
  void finish_one(PreparedFile& file);

  Finish finish_;
  // Hand-over k waits in slot k % MAX_FILES_AHEAD until the thread takes it.
  std::array<std::optional<PreparedFile>, MAX_FILES_AHEAD> slots_;
  std::array<std::uint64_t, MAX_FILES_AHEAD> bytes_{};  // job thread only, as slots_
  std::uint32_t handed_ = 0;                            // job thread only
  std::uint32_t counted_ = 0;               // job thread only: finished files out of bytes_ahead_
  std::uint64_t bytes_ahead_ = 0;           // job thread only
  std::atomic<std::uint32_t> posted_{0};    // one more for each hand-over and for the close
  std::atomic<std::uint32_t> finished_{0};  // files finished or dropped
  std::atomic<bool> stopped_{false};        // finish said no more, or threw
  bool closed_ = false;                     // job thread only
  std::exception_ptr failure_;              // set before finished_ counts the file
  std::thread thread_;                      // last: it starts once the members it uses exist
};

}  // namespace sorvane::detail
