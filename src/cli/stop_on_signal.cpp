/*
 * Turns SIGINT and SIGTERM into a stop request by way of a pipe: the handler writes the signal
 * number, and a watcher thread blocked in read takes it out and calls request_stop. Set-up runs
 * pipe, thread, handlers, so a signal always finds a reader; the destructor puts the old handlers
 * back before it ends the thread and closes the pipe.
 */
#include "cli/stop_on_signal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace sorvane::cli {
namespace {

std::atomic<int> signal_pipe_write_end{-1};

// Free to use as a marker because no signal has the number 0.
constexpr unsigned char QUIT_WATCHER = 0;

extern "C" void forward_signal(int signal_number) {
  // write may change errno, which the interrupted code could be about to read.
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  if (::write(signal_pipe_write_end.load(), &byte, 1) < 0) {
    // Nothing can be done inside a handler; the pipe is only full if a byte is pending.
  }
  errno = saved_errno;
}

// sigaction only fails for an invalid signal number, which these are not.
void install(int signal_number, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = forward_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, previous);
}

}  // namespace

StopOnSignal::StopOnSignal() {
  if (::pipe2(pipe_, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot create the pipe that carries SIGINT and SIGTERM to the job");
  }
  signal_pipe_write_end.store(pipe_[1]);
  watcher_ = std::thread([this] { watch(); });
  install(SIGINT, &previous_int_);
  install(SIGTERM, &previous_term_);
}

StopOnSignal::~StopOnSignal() {
  sigaction(SIGINT, &previous_int_, nullptr);
  sigaction(SIGTERM, &previous_term_, nullptr);
  const unsigned char quit = QUIT_WATCHER;
  // A lost quit byte would leave join waiting forever, so an interrupted write is repeated.
  while (::write(pipe_[1], &quit, 1) < 0 && errno == EINTR) {
  }
  watcher_.join();
  signal_pipe_write_end.store(-1);
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

void StopOnSignal::watch() {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t got = ::read(pipe_[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || byte == QUIT_WATCHER) return;
    int expected = 0;
    // Keeps the first signal: after SIGINT (2), a SIGTERM (15) finds 2 instead of 0 and changes
    // nothing.
    signal_.compare_exchange_strong(expected, byte);
    source_.request_stop();
  }
}

}  // namespace sorvane::cli
