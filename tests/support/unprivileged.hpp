#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "support/forked_child.hpp"

// Tests run as root, which reads any file; these let a forked child drop to an
// unprivileged user so a refused read or write really is refused.
namespace sorvane::testing_support {

inline constexpr uid_t NOBODY = 65534;

// Gives a tree to the unprivileged user, so a child dropped to it can work there.
inline void hand_tree_to_nobody(const std::filesystem::path& root) {
  const auto give = [](const std::filesystem::path& path) {
    if (::lchown(path.c_str(), NOBODY, NOBODY) != 0) {
      throw std::system_error(errno, std::generic_category(), "chown " + path.string());
    }
  };
  give(root);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) give(entry.path());
}

// Drops the calling process to uid/gid 65534 for good, or throws.
inline void drop_to_nobody() {
  if (::setgroups(0, nullptr) != 0 || ::setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
      ::setresuid(NOBODY, NOBODY, NOBODY) != 0) {
    throw std::system_error(errno, std::generic_category(), "dropping to uid 65534");
  }
}

// run_in_child, with the child dropped to uid/gid 65534 before body runs.
template <typename Body>
int run_as_nobody(Body body) {
  return run_in_child([&body] {
    drop_to_nobody();
    return body();
  });
}

}  // namespace sorvane::testing_support
