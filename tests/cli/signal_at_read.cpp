// Preloaded into sorvane-cli by tests, to send the process a signal at one exact
// point of a verification: just before its Nth pread, wherever the thread that
// makes it is. The signal then finds the program in the middle of its reading.
//
//   SORVANE_TEST_SIGNAL_AT_READ  N (1 for the first pread)
//   SORVANE_TEST_SIGNAL          the signal's number (SIGINT by default)
#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long> reads{0};

void maybe_signal() {
  const char* at = std::getenv("SORVANE_TEST_SIGNAL_AT_READ");
  if (at == nullptr || ++reads != std::atol(at)) return;
  const char* number = std::getenv("SORVANE_TEST_SIGNAL");
  ::kill(::getpid(), number != nullptr ? std::atoi(number) : SIGINT);
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  maybe_signal();
  return real(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
  static const auto real = next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
  maybe_signal();
  return real(fd, buffer, count, offset);
}

}  // extern "C"
