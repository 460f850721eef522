#pragma once

#include <atomic>
#include <csignal>
#include <stop_token>
#include <thread>

namespace sorvane::cli {

// While alive, SIGINT and SIGTERM request a stop instead of ending the process.
// The handler only writes the signal number into a pipe (async-signal-safe); a
// watcher thread reads it and calls request_stop. Only one instance at a time.
class StopOnSignal {
 public:
  StopOnSignal();
  ~StopOnSignal();
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

  std::stop_token token() const { return source_.get_token(); }
  int signal_received() const { return signal_.load(); }  // 0 when none

 private:
  void watch();

  std::stop_source source_;
  std::atomic<int> signal_{0};
  int pipe_[2] = {-1, -1};
  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
  std::thread watcher_;
};

}  // namespace sorvane::cli
