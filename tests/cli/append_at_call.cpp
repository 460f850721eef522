// Preloaded into sorvane-cli by tests: appends to a file inside the rename that
// moves it, as another program writing to it at that moment would. Before the
// first renameat2 whose target path holds a given part, the bytes are appended
// to the renamed file (the call's source), then the rename runs.
//
//   SORVANE_TEST_APPEND_PATH   a part of the rename's target path
//   SORVANE_TEST_APPEND_BYTES  what to append
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> appended{false};

void append_once(int from_dir, const char* from, const char* to) {
  const char* part = std::getenv("SORVANE_TEST_APPEND_PATH");
  const char* bytes = std::getenv("SORVANE_TEST_APPEND_BYTES");
  if (!part || !bytes || !to || std::strstr(to, part) == nullptr) return;
  if (appended.exchange(true)) return;
  const int fd = ::openat(from_dir, from, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, bytes, std::strlen(bytes));
  (void)written;
  ::close(fd);
}

}  // namespace

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) {
  static const auto real = reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned)>(
      ::dlsym(RTLD_NEXT, "renameat2"));
  append_once(from_dir, from, to);
  return real(from_dir, from, to_dir, to, flags);
}
