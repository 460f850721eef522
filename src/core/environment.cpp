/*
 * Gives access to the environment under one mutex, which protects only against callers that also
 * come through these functions.
 */
#include "core/environment.hpp"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace sorvane {

namespace {

std::mutex& environment_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::optional<std::string> get_environment(const char* name) {
  const std::lock_guard lock(environment_mutex());
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Copied while the lock is held, because a later setenv may invalidate the pointer. A variable
  // set to nothing gives an empty string, not nullopt.
  return std::string(value);
}

void set_environment(const char* name, const std::string& value) {
  const std::lock_guard lock(environment_mutex());
  if (setenv(name, value.c_str(), 1) != 0) {
    throw std::system_error(errno, std::generic_category(),
                            std::string("cannot set environment variable ") + name);
  }
}

}  // namespace sorvane
