#pragma once

#include <filesystem>

#include "support/temp_dir.hpp"

namespace sorvane::testing_support {

// A fresh folder on /dev/shm (a tmpfs: fast, and in memory), which must be
// another file system than `other_than`, so that a move from one to the other is
// a copy and a delete. When /dev/shm is missing or shares other_than's file
// system the test cannot set itself up: the constructor throws, and the test
// fails saying so rather than passing untested.
class FastTempDir : public TempDir {
 public:
  explicit FastTempDir(
      const std::filesystem::path& other_than = std::filesystem::temp_directory_path());
};

}  // namespace sorvane::testing_support
