// Preloaded into sorvane-cli by tests, to kill it with SIGKILL at one exact
// point of its work: just before or just after one call of linkat, renameat2,
// renameat or unlink on a path that holds a given part. The process gets no chance to clean
// up, as with a kill -9 from outside, but it lands where the test asks.
//
//   SORVANE_TEST_KILL_CALL  linkat | renameat2 | renameat | unlink
//   SORVANE_TEST_KILL_PATH  a part of the target path (linkat, renameat2, renameat) or of
//                           the removed path (unlink)
//   SORVANE_TEST_KILL_WHEN  before | after (after: only once the call succeeded)
//   SORVANE_TEST_KILL_SIGNAL  KILL (the default) | STOP: the process stops itself
//                           instead, for the test to do something to its drive at
//                           that point (pull it, cut its power) and let it go on
//                           with SIGCONT; it stops at the first such call only
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

bool is_target(const char* call, const char* path) {
  const char* wanted_call = std::getenv("SORVANE_TEST_KILL_CALL");
  const char* part = std::getenv("SORVANE_TEST_KILL_PATH");
  return wanted_call && part && path && std::strcmp(wanted_call, call) == 0 &&
         std::strstr(path, part) != nullptr;
}

bool kill_after() {
  const char* when = std::getenv("SORVANE_TEST_KILL_WHEN");
  return when && std::strcmp(when, "after") == 0;
}

// SIGKILL, or SIGSTOP once: a process let go on must not stop at the next match.
int signal_to_raise() {
  static std::atomic<bool> stopped{false};
  const char* wanted = std::getenv("SORVANE_TEST_KILL_SIGNAL");
  if (!wanted || std::strcmp(wanted, "STOP") != 0) return SIGKILL;
  return stopped.exchange(true) ? 0 : SIGSTOP;
}

void raise_chosen_signal() {
  if (const int signal_number = signal_to_raise(); signal_number != 0) ::raise(signal_number);
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Runs the real call, killing the process before or after it when it is the target.
template <typename Call>
int around(const char* call, const char* path, Call real) {
  const bool target = is_target(call, path);
  if (target && !kill_after()) raise_chosen_signal();
  const int result = real();
  if (target && kill_after() && result == 0) raise_chosen_signal();
  return result;
}

}  // namespace

extern "C" {

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  return around("linkat", to, [&] { return real(from_dir, from, to_dir, to, flags); });
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  static const auto real =
      next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return around("renameat2", to, [&] { return real(from_dir, from, to_dir, to, flags); });
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  return around("renameat", to, [&] { return real(from_dir, from, to_dir, to); });
}

int unlink(const char* path) {
  static const auto real = next<int (*)(const char*)>("unlink");
  return around("unlink", path, [&] { return real(path); });
}

}  // extern "C"
