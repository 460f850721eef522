#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "fileops/content_check.hpp"
#include "fileops/file_ops.hpp"
#include "fileops/file_state.hpp"
#include "mhl/generation_builder.hpp"
#include "mhl/hash_format.hpp"
#include "mhl/hasher.hpp"

namespace sorvane::detail {

// A job's checked filing: the hash its copies are checked with, and the history
// generation that records every file the job placed in the project folder.
class CheckedFiling {
 public:
  // A test's stand-in for a fault between a copy's read and the disk.
  using WriteFault = std::function<void(std::span<char> bytes, std::uint64_t offset)>;

  // The records wait for the generation in a temporary file of system_dir.
  CheckedFiling(mhl::HashFormat format, const std::filesystem::path& ingest_dir,
                const std::filesystem::path& system_dir, std::time_t job_start,
                WriteFault write_fault = {});
  CheckedFiling(const CheckedFiling&) = delete;
  CheckedFiling& operator=(const CheckedFiling&) = delete;

  mhl::HashFormat format() const { return format_; }

  // The check for the copies the job thread makes, one at a time.
  ContentCheck* check() { return &check_; }
  // The check of the naming thread: the read-back of each copy before it is named.
  ContentCheck* naming_check() { return &naming_check_; }
  // The check of the moving thread: the moves across file systems.
  ContentCheck* moving_check() { return &moving_check_; }

  // Records a file placed at placed (inside project_root) in the state given,
  // with the digest its checked copy gave.
  void record(const std::filesystem::path& project_root, const std::filesystem::path& placed,
              const FileState& state, const std::string& digest);

  // Records both files a filed file placed: its category copy, and its backup by
  // the digest of the backup's own checked copy across file systems or, after a
  // rename, by the category copy's (the rename moved the very bytes that were read).
  void record_filed(const std::filesystem::path& project_root, const CopiedFile& copy,
                    const MovedFile& backup);
  void record_copy(const std::filesystem::path& project_root, const CopiedFile& copy) {
    record(project_root, copy.path, copy.copy, copy.digest);
  }

  // Writes the generation into project_root's history, once: nothing is recorded
  // after it. Throws mhl::HistoryError (or a system error) saying why it could not.
  mhl::WrittenGeneration write(const std::filesystem::path& project_root);

 private:
  class HasherCheck : public ContentCheck {
   public:
    HasherCheck(mhl::HashFormat format, const WriteFault& write_fault)
        : hasher_(format), write_fault_(write_fault) {}
    void reset() noexcept override { hasher_.reset(); }
    void update(const void* data, std::size_t size) noexcept override {
      hasher_.update(data, size);
    }
    std::string digest() override;
    void about_to_write(std::span<char> bytes, std::uint64_t offset) noexcept override {
      if (write_fault_) write_fault_(bytes, offset);
    }

   private:
    mhl::Hasher hasher_;
    const WriteFault& write_fault_;  // the filing's own
  };

  WriteFault write_fault_;  // before the checks that use it
  mhl::HashFormat format_;
  HasherCheck check_;
  HasherCheck naming_check_;
  HasherCheck moving_check_;
  mhl::GenerationBuilder builder_;
};

}  // namespace sorvane::detail
