#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>

#include "fileops/content_check.hpp"
#include "fileops/file_ops.hpp"

namespace sorvane {

namespace detail {
struct PreparedCopyParts;
}

// A copy into a folder in two steps, so that a caller can copy the next file
// while it names this one: prepare_copy() copies the data (checked, with a
// check) into an unnamed file of the folder, with its times, permission bits and
// attributes; publish_copy() gives it the first free candidate name. A prepared
// copy dropped unpublished leaves nothing. copy_to_free_name() is both steps in
// one, with the same guarantees.
class PreparedCopy {
 public:
  explicit PreparedCopy(std::unique_ptr<detail::PreparedCopyParts> parts);
  PreparedCopy(PreparedCopy&&) noexcept;
  PreparedCopy& operator=(PreparedCopy&&) noexcept;
  ~PreparedCopy();

  detail::PreparedCopyParts& parts() { return *parts_; }

 private:
  std::unique_ptr<detail::PreparedCopyParts> parts_;
};

// The first step of copy_to_free_name(): everything but the name. A stop request
// is honoured inside a long copy.
PreparedCopy prepare_copy(const std::filesystem::path& source, const std::filesystem::path& dir,
                          std::stop_token stop = {}, const CopyProgress& progress = {},
                          ContentCheck* check = nullptr);

// The second step: the first free candidate name, each attempt told to
// before_publish first. Any thread may publish a copy another one prepared.
CopiedFile publish_copy(PreparedCopy copy, const NameCandidates& names,
                        const BeforePublish& before_publish = {});

}  // namespace sorvane
