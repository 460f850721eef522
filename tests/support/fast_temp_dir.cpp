/*
 * Makes the folder first, then compares its device number with that of other_than to tell whether
 * the two share a file system.
 */
#include "support/fast_temp_dir.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace sorvane::testing_support {

namespace {

dev_t device_of(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    throw std::system_error(errno, std::generic_category(), "stat " + path.string());
  }
  return status.st_dev;
}

}  // namespace

FastTempDir::FastTempDir(const std::filesystem::path& other_than) : TempDir("/dev/shm") {
  // The base class is already built here, so a throw from this check still removes the new folder.
  if (device_of(path()) == device_of(other_than)) {
    throw std::runtime_error("test set-up: /dev/shm and " + other_than.string() +
                             " are one file system here; this test needs two");
  }
}

}  // namespace sorvane::testing_support
