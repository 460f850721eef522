#pragma once

#include <sys/stat.h>

#include <filesystem>

#include "fileops/unique_fd.hpp"

namespace sorvane::detail {

struct SourceFile {
  UniqueFd fd;
  struct stat status {};
};

enum class LinkHandling { follow, refuse };

// Opens a regular file for reading without touching its access time where
// allowed. Anything else (a folder, a device, a pipe) is refused before it is
// opened, so that opening cannot block or have side effects. With
// LinkHandling::refuse a link at path fails with ELOOP.
SourceFile open_source_file(const std::filesystem::path& path, LinkHandling links);

// The status of an open file.
struct stat status_of(int fd, const std::filesystem::path& path);

// Whether two statuses show the same file with the same content: same file,
// size, and modification and change times. A write, truncation or any change of
// the file between the two readings makes them differ.
bool same_content_state(const struct stat& a, const struct stat& b);

}  // namespace sorvane::detail
