// Preloaded into sorvane-cli by tests, to kill it with SIGKILL at one exact
// point of its work: just before or just after one call of linkat, renameat2,
// renameat or unlink on a path that holds a given part. The process gets no chance to clean
// up, as with a kill -9 from outside, but it lands where the test asks.
//
//   SORVANE_TEST_KILL_CALL  linkat | renameat2 | renameat | unlink
//   SORVANE_TEST_KILL_PATH  a part of the target path (linkat, renameat2, renameat) or of
//                           the removed path (unlink)
//   SORVANE_TEST_KILL_WHEN  before | after (after: only once the call succeeded)
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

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

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Runs the real call, killing the process before or after it when it is the target.
template <typename Call>
int around(const char* call, const char* path, Call real) {
  const bool target = is_target(call, path);
  if (target && !kill_after()) ::raise(SIGKILL);
  const int result = real();
  if (target && kill_after() && result == 0) ::raise(SIGKILL);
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
