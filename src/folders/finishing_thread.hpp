#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "folders/prepared_file.hpp"

namespace sorvane::detail {

// The second thread of a batch. While the job thread copies the next file, this
// one finishes the file before it (names its copy, moves the original into the
// backup, logs). The job thread is never more than one file ahead: it hands the
// next file over once the one before is done.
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

  Finish finish_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<PreparedFile> waiting_;
  bool busy_ = false;     // a file is being finished
  bool stopped_ = false;  // finish said no more, or threw
  bool closing_ = false;  // nothing more will be handed over
  std::exception_ptr failure_;
  std::thread thread_;  // last: it starts once the members it uses exist
};

}  // namespace sorvane::detail
