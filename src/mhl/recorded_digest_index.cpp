#include "mhl/recorded_digest_index.hpp"

#include <algorithm>
#include <span>

#include "mhl/hash_text.hpp"
#include "mhl/recorded_files.hpp"

namespace sorvane::mhl {

RecordedDigestIndex::RecordedDigestIndex(HashFormat format)
    : format_(format), digest_size_(digest_size(format)) {}

void RecordedDigestIndex::reserve(std::size_t entries, std::size_t path_bytes) {
  entries_.reserve(entries_.size() + entries);
  digests_.reserve(digests_.size() + entries * digest_size_);
  paths_.reserve(paths_.size() + path_bytes);
}

void RecordedDigestIndex::add(const HashEntry& entry) {
  // An entry without a good hash leaves the path's earlier record as it was.
  if (!std::ranges::any_of(entry.hashes, is_good)) return;
  const auto value = std::ranges::find_if(
      entry.hashes, [&](const HashValue& hash) { return hash.format == format_ && is_good(hash); });
  const std::optional<Digest> digest =
      value == entry.hashes.end() ? std::nullopt : digest_of_text(format_, value->value);
  std::uint32_t slot = NO_DIGEST;
  if (digest && digest->size() == digest_size_) {
    slot = static_cast<std::uint32_t>(digests_.size() / digest_size_);
    digests_.insert(digests_.end(), digest->bytes().begin(), digest->bytes().end());
  }
  const std::string& path = entry.path.native();
  entries_.push_back({paths_.size(), static_cast<std::uint32_t>(path.size()), slot});
  paths_ += path;
}

void RecordedDigestIndex::finish() {
  // Paths are stored in the order added: their offset orders the entries of one
  // path as a stable sort would, without its buffer.
  std::ranges::sort(entries_, [this](const Entry& a, const Entry& b) {
    const int order = path_of(a).compare(path_of(b));
    return order != 0 ? order < 0 : a.path_offset < b.path_offset;
  });
  // Of the entries of one path, the last added counts.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const bool last_of_path =
        i + 1 == entries_.size() || path_of(entries_[i]) != path_of(entries_[i + 1]);
    if (last_of_path) entries_[kept++] = entries_[i];
  }
  entries_.resize(kept);
}

RecordedDigestIndex::Found RecordedDigestIndex::find(const std::filesystem::path& relative) const {
  const std::string_view path = relative.native();
  const auto at = std::ranges::lower_bound(entries_, path, {},
                                           [this](const Entry& entry) { return path_of(entry); });
  if (at == entries_.end() || path_of(*at) != path) return {};
  if (at->digest_slot == NO_DIGEST) return {Recorded::without_this_format, {}};
  const std::span<const std::uint8_t> bytes(digests_.data() + at->digest_slot * digest_size_,
                                            digest_size_);
  return {Recorded::with_digest, Digest(bytes)};
}

}  // namespace sorvane::mhl
