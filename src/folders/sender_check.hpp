#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <optional>
#include <span>
#include <string>

#include "fileops/content_check.hpp"
#include "folders/sender_lists.hpp"
#include "mhl/digest.hpp"
#include "mhl/hash_format.hpp"
#include "mhl/list_hasher.hpp"

namespace sorvane::detail {

// What the read of a listed file gave against its lists: the first entry it
// does not meet, or else the first it meets.
struct SenderVerdict {
  bool matched = true;
  std::size_t list = 0;  // in SenderLists::lists()
  mhl::ListAlgorithm algorithm = mhl::ListAlgorithm::md5;
  std::string expected;  // hex
  std::string computed;  // hex
};

// The check a listed file's copy is made through: it hands every byte to the
// job's own check (none with copy checks off) and to a hasher of each list
// algorithm the job's hash is not, so the one read of the file serves both. Only
// the source's bytes are hashed for the lists: the read-back of the copy goes to
// the job's check alone. Used by the job thread, one copy at a time.
class SenderCheck : public ContentCheck {
 public:
  // job_check: the job's check of its copies, hashing with job_format; null
  // (and no format) when copies are not checked.
  SenderCheck(SenderLists& lists, ContentCheck* job_check,
              std::optional<mhl::HashFormat> job_format);

  SenderLists& lists() { return lists_; }

  // The check to copy the batch's file at index through: this one when a list
  // names it, else the job's own (null with copy checks off).
  ContentCheck* watch(std::size_t index);
  // After the copy of a watched file: its verdict. None for a file not watched or
  // whose copy read nothing to the end.
  std::optional<SenderVerdict> verdict();

  void reset() noexcept override;
  void update(const void* data, std::size_t size) noexcept override;
  std::string digest() override;
  bool compares_copy() const noexcept override { return job_check_ != nullptr; }
  void about_to_write(std::span<char> bytes, std::uint64_t offset) noexcept override;

 private:
  static constexpr std::size_t ALGORITHMS = 6;

  SenderLists& lists_;
  ContentCheck* job_check_;
  std::optional<mhl::HashFormat> job_format_;
  std::array<std::optional<mhl::ListHasher>, ALGORITHMS> hashers_;  // made when first needed
  std::array<bool, ALGORITHMS> active_{};
  std::array<mhl::Digest, ALGORITHMS> computed_{};
  std::span<const SenderExpectation> watching_;
  bool feeding_ = false;  // from watch() to the first digest()
  bool done_ = false;     // a digest was taken since watch()
};

// The failure of a file whose bytes differ from its sender's hash: its err word
// is "sender_mismatch".
std::exception_ptr sender_mismatch(const std::string& file);

}  // namespace sorvane::detail
