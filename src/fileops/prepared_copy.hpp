#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <stop_token>
#include <vector>

#include "fileops/content_check.hpp"
#include "fileops/file_ops.hpp"
#include "fileops/unique_fd.hpp"

namespace sorvane {

namespace detail {
struct PreparedCopyParts;
}

// A copy into a folder in two steps, so that a caller can copy the next file
// while it names this one: prepare_copy() copies the data into an unnamed file
// of the folder, with its times, permission bits and attributes; publish_copy()
// gives it the first free candidate name. A prepared copy dropped unpublished
// leaves nothing. copy_to_free_name() is both steps in one, with the same
// guarantees.
//
// A checked copy is checked across the two steps: prepare_copy() hashes the
// source's bytes as it copies them, publish_copy() reads the copy back (through
// its own check, so that another thread can prepare the next copy meanwhile)
// and names it only when both digests are equal; otherwise it throws
// FilingError::checksum_mismatch and the copy is gone. A copy that shares the
// source's extents (a clone) has nothing to read back: it is named at once.
class PreparedCopy {
 public:
  explicit PreparedCopy(std::unique_ptr<detail::PreparedCopyParts> parts);
  PreparedCopy(PreparedCopy&&) noexcept;
  PreparedCopy& operator=(PreparedCopy&&) noexcept;
  ~PreparedCopy();

  detail::PreparedCopyParts& parts() { return *parts_; }

  // The source's descriptor the copy read through, taken out (open, read-only):
  // given to a later move of the source as ExpectedSource::opened, it spares
  // that move opening the file again.
  detail::UniqueFd take_source();

 private:
  std::unique_ptr<detail::PreparedCopyParts> parts_;
};

// The first step of copy_to_free_name(): everything but the name. A stop request
// is honoured inside a long copy.
PreparedCopy prepare_copy(const std::filesystem::path& source, const std::filesystem::path& dir,
                          std::stop_token stop = {}, const CopyProgress& progress = {},
                          ContentCheck* check = nullptr);

// prepare_copy() into each of dirs (at least one) from one read of source: the
// copies in the order of dirs, the first holding the source's descriptor. A
// checked copy feeds check once with the source's bytes, and each copy is read
// back on its own by publish_copy, through the check it is given there; only
// the first copy of a small file is read back here, through check, as
// prepare_copy() does. A failure leaves none of them.
std::vector<PreparedCopy> prepare_copies(const std::filesystem::path& source,
                                         std::span<const std::filesystem::path> dirs,
                                         std::stop_token stop = {},
                                         const CopyProgress& progress = {},
                                         ContentCheck* check = nullptr);

// The second step: the read-back of a checked copy, then the first free
// candidate name, each attempt told to before_publish first. Any thread may
// publish a copy another one prepared. A checked copy needs a check here
// (std::invalid_argument without one).
CopiedFile publish_copy(PreparedCopy copy, const NameCandidates& names,
                        const BeforePublish& before_publish = {}, ContentCheck* check = nullptr);

}  // namespace sorvane
