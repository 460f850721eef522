#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

// Forked children for tests that change the process itself: a private mount
// namespace with a small file system, a lowered resource limit. The child
// reports through its exit status and never returns into the test framework.
namespace sorvane::testing_support {

// Runs body in a forked child and returns its exit status (body's return
// value, 254 when it threw), or 128 + the signal that ended it.
template <typename Body>
int run_in_child(Body body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) {
    int status = 254;
    try {
      status = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child failed: %s\n", e.what());
    }
    std::fflush(nullptr);
    ::_exit(status);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// The errno value carried by what op throws: 0 when it succeeds, 255 for an
// exception without an error code. Fits an exit status.
template <typename Op>
int error_number_of(Op op) {
  try {
    op();
    return 0;
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "op threw: %s\n", e.what());
    return e.code().value();
  } catch (...) {
    return 255;
  }
}

// Mounts a tmpfs of the given size (e.g. "1m") over at, in a mount namespace
// of the calling process alone.
inline void mount_private_tmpfs(const std::filesystem::path& at, const std::string& size) {
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
    throw std::system_error(errno, std::generic_category(), "mounting a tmpfs on " + at.string());
  }
}

}  // namespace sorvane::testing_support
