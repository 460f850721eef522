#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <thread>

#include "fileops/ordered_ring.hpp"
#include "folders/prepared_file.hpp"

namespace sorvane::detail {

// A thread of a batch that takes files from the thread before it and does its
// part of their filing, in the order handed over: the naming thread names the
// copies the job thread made, the moving thread moves the originals into the
// backup and logs (see file_batch()).
//
// The thread handing over (called the job thread below, as it is for the naming
// thread) may run a few files ahead, so that neither side waits for the other on
// every file: at most MAX_FILES_AHEAD files handed over and not yet
// finished, holding at most MAX_BYTES_AHEAD bytes between them. A file larger
// than that is handed over only once every file before it is finished: the copy
// a finishing read-back reads is then still in the page cache, and a stop throws
// away at most one large copy.
//
// Waking a sleeping thread costs more than finishing a small file, so neither
// side wakes the other for every file. A finishing thread that ran out of files
// sleeps until WAKE_FILES files or WAKE_BYTES bytes wait for it, the job thread
// waits for room or for the end, or MAX_SLEEP has passed; a job thread that ran
// out of room sleeps until it can hand over WAKE_FILES more files (or the one it
// holds, when that is larger).
class FinishingThread {
 public:
  static constexpr std::uint32_t MAX_FILES_AHEAD = 32;
  static constexpr std::uint64_t MAX_BYTES_AHEAD = std::uint64_t{64} << 20;
  static constexpr std::uint32_t WAKE_FILES = 16;
  static constexpr std::uint64_t WAKE_BYTES = MAX_BYTES_AHEAD / 4;
  static constexpr std::chrono::milliseconds MAX_SLEEP{50};

  // finish returns false to finish nothing more: the files handed over after it
  // are dropped (a prepared copy dropped leaves nothing). An exception escaping
  // it does the same and is kept for finish_all().
  using Finish = std::function<bool(PreparedFile&)>;
  // Given each file dropped, for what it has made already; it must not throw.
  using Drop = std::function<void(PreparedFile&)>;

  explicit FinishingThread(Finish finish, Drop drop = {});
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
  struct HandedOver {
    std::optional<PreparedFile> file;
    std::uint64_t bytes = 0;
  };
  using Ring = OrderedRing<HandedOver>;

  void run();
  void finish_one(PreparedFile& file);
  // All below: with the ring's lock held.
  bool has_room(const Ring::Lock& lock, std::uint64_t bytes) const;
  bool worth_waking_finisher(const Ring::Lock& lock) const;
  bool worth_waking_job_thread(const Ring::Lock& lock) const;

  Finish finish_;
  Drop drop_;
  // The files handed over and not yet finished; a stop (finish said no more, or
  // threw) is the ring's, and so is the exception, kept for finish_all().
  Ring ring_{MAX_FILES_AHEAD};
  // Guarded by the ring's lock:
  std::uint64_t bytes_ahead_ = 0;
  std::optional<std::uint64_t> job_thread_waits_for_;  // room for a file of so many bytes
  bool finishing_all_ = false;                         // the job thread waits for the end

  std::thread thread_;  // last: it starts once the members it uses exist
};

}  // namespace sorvane::detail
