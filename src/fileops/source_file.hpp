#pragma once

#include <sys/stat.h>

#include <filesystem>

#include "fileops/file_state.hpp"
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
// LinkHandling::refuse a link at path fails with ELOOP. The descriptor is ready
// for require_no_writer().
SourceFile open_source_file(const std::filesystem::path& path, LinkHandling links);

// Opens path as a source file is opened, with no checks: for a file that was
// checked before another way. The descriptor is ready for require_no_writer()'s
// lease: a break of it cannot end the process.
UniqueFd open_for_lease(const std::filesystem::path& path, int flags);

// Throws FilingError::source_changed naming path (and other, when given): the
// name no longer holds the file that was copied, or it does in another state.
[[noreturn]] void throw_source_changed(const char* what, const std::filesystem::path& path,
                                       const std::filesystem::path& other = {});

// Throws FilingError::source_changed when a process has the file open on fd
// open for writing: a file still being written is refused, whatever its state
// right now. Where that cannot be known (another user's file, a file system
// without leases) nothing is thrown. fd comes from open_source_file() or
// open_for_lease(). The check takes a read lease; with Lease::kept_until_close
// it is not given back, for a descriptor the caller closes next.
enum class Lease { given_back, kept_until_close };
void require_no_writer(int fd, const std::filesystem::path& path, Lease lease = Lease::given_back);

// The status of an open file.
struct stat status_of(int fd, const std::filesystem::path& path);

// Whether two statuses show the same file with the same content (same_state):
// a write, truncation or other change of the file between the two readings
// makes them differ.
bool same_content_state(const struct stat& a, const struct stat& b);

}  // namespace sorvane::detail
