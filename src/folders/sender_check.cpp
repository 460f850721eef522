/*
 * Holds the bytes read for a copy against the hashes of the batch's lists, with one read of the
 * source. watch() picks the check for a file, the copy then drives reset(), update() and digest()
 * on it, and verdict() compares the digests that the first digest() kept. Each of these copy calls
 * goes on to the job's own check when there is one.
 */
#include "folders/sender_check.hpp"

#include <system_error>

namespace sorvane::detail {
namespace {

// The enum's value is used as an index without a bounds check, so the algorithms' values must stay
// below ALGORITHMS.
std::size_t slot(mhl::ListAlgorithm algorithm) { return static_cast<std::size_t>(algorithm); }

mhl::Digest digest_of_raw(const std::string& raw) {
  return mhl::Digest(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
}

// Its message is the err word, as for the program's other own failures.
class SenderCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "sorvane"; }
  std::string message(int) const override { return "sender_mismatch"; }
};

}  // namespace

SenderCheck::SenderCheck(SenderLists& lists, ContentCheck* job_check,
                         std::optional<mhl::HashFormat> job_format)
    : lists_(lists), job_check_(job_check), job_format_(job_format) {}

ContentCheck* SenderCheck::watch(std::size_t index) {
  watching_ = lists_.expected_of(index);
  feeding_ = !watching_.empty();
  done_ = false;
  if (!feeding_) return job_check_;
  active_.fill(false);
  for (const SenderExpectation& expected : watching_) {
    const mhl::ListAlgorithm algorithm = expected.entry.algorithm;
    // The job's own hash already gives this digest.
    if (job_check_ != nullptr && job_format_ == mhl::history_format_of(algorithm)) continue;
    // A hasher made for an earlier file is used again and is not cleared here: reset() has to run
    // before this file's first bytes.
    if (!hashers_[slot(algorithm)]) hashers_[slot(algorithm)].emplace(algorithm);
    active_[slot(algorithm)] = true;
  }
  return this;
}

void SenderCheck::reset() noexcept {
  if (job_check_ != nullptr) job_check_->reset();
  if (!feeding_) return;
  for (std::size_t i = 0; i < ALGORITHMS; ++i) {
    if (active_[i]) hashers_[i]->reset();
  }
}

void SenderCheck::update(const void* data, std::size_t size) noexcept {
  if (job_check_ != nullptr) job_check_->update(data, size);
  if (!feeding_) return;
  for (std::size_t i = 0; i < ALGORITHMS; ++i) {
    if (active_[i]) hashers_[i]->update(data, size);
  }
}

std::string SenderCheck::digest() {
  std::string job_digest = job_check_ != nullptr ? job_check_->digest() : std::string();
  if (!feeding_) return job_digest;
  // Ends the feeding, so the read-back that follows reaches the job's check alone and leaves the
  // source's digests as they are.
  feeding_ = false;
  done_ = true;
  for (std::size_t i = 0; i < ALGORITHMS; ++i) {
    if (active_[i]) computed_[i] = hashers_[i]->digest();
  }
  for (const SenderExpectation& expected : watching_) {
    const std::size_t i = slot(expected.entry.algorithm);
    // watch() gave this algorithm no hasher because the job hashes with it already; the job's
    // digest is taken as raw bytes, not hex.
    if (!active_[i]) computed_[i] = digest_of_raw(job_digest);
  }
  return job_digest;
}

void SenderCheck::about_to_write(std::span<char> bytes, std::uint64_t offset) noexcept {
  if (job_check_ != nullptr) job_check_->about_to_write(bytes, offset);
}

std::optional<SenderVerdict> SenderCheck::verdict() {
  if (!done_) return std::nullopt;
  std::optional<SenderVerdict> verdict;
  for (const SenderExpectation& expected : watching_) {
    const mhl::Digest& computed = computed_[slot(expected.entry.algorithm)];
    const bool matched = expected.entry.matches(computed);
    // The first mismatch replaces an earlier match and then stays: match, mismatch, mismatch
    // reports the second entry.
    if (verdict && (matched || !verdict->matched)) continue;
    verdict = SenderVerdict{matched, expected.list, expected.entry.algorithm,
                            expected.entry.digest.hex(), computed.hex()};
  }
  return verdict;
}

std::exception_ptr sender_mismatch(const std::string& file) {
  // Static because an error_code keeps only a pointer to its category, which has to outlive the
  // exception.
  static const SenderCategory category;
  return std::make_exception_ptr(std::system_error(
      std::error_code(1, category), file + ": the bytes read differ from the sender's hash"));
}

}  // namespace sorvane::detail
