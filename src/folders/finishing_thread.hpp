#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <thread>

#include "folders/prepared_file.hpp"

namespace sorvane::detail {

// The second thread of a batch. While the job thread copies the next file, this
// one finishes the file before it (names its copy, moves the original into the
// backup, logs). The job thread is never more than one file ahead: it hands the
// next file over once the one before is done.
//
// Each side usually waits only microseconds for the other, so a wait spins
// briefly before it sleeps: a sleep and a wake-up per file would cost more than
// the file.
class FinishingThread {
 public:
  // finish returns false to finish nothing more: the files handed over after it
  // are dropped (a prepared copy dropped leaves nothing). An exception escaping
  // it does the same and is kept for finish_all().
  using Finish = std::function<bool(PreparedFile&)>;

  explicit FinishingThread(Finish finish);
  // Finishes what was handed over, then ends the thread.
  ~FinishingThread();
  FinishingThread(const FinishingThread&) = delete;
  FinishingThread& operator=(const FinishingThread&) = delete;

  // Waits until the file handed over last is finished. Returns false once
  // finishing has stopped.
  bool wait_until_done();

  // Hands over the next file, once wait_until_done() said true.
  void hand_over(PreparedFile file);

  // Waits until every file handed over is finished or dropped; returns the
  // exception that stopped finishing, if one did.
  std::exception_ptr finish_all();

 private:
  void run();
  void finish_one(PreparedFile file);

  Finish finish_;
  std::optional<PreparedFile> slot_;        // the file handed over, until taken
  std::uint32_t handed_ = 0;                // job thread only
  std::atomic<std::uint32_t> posted_{0};    // one more for each hand-over and for the close
  std::atomic<std::uint32_t> finished_{0};  // files finished or dropped
  std::atomic<bool> stopped_{false};        // finish said no more, or threw
  bool closed_ = false;                     // job thread only
  std::exception_ptr failure_;              // set before finished_ counts the file
  std::thread thread_;                      // last: it starts once the members it uses exist
};

}  // namespace sorvane::detail
