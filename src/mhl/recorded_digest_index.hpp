#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mhl/digest.hpp"
#include "mhl/generation.hpp"
#include "mhl/hash_format.hpp"

namespace sorvane::mhl {

// The digest in one format the history holds for each file it records, by path,
// the rule of latest_good_entries(): a path's latest entry with a good hash
// counts; a path only ever recorded as failed is not in the index. Kept compact
// for the two million entries of a million-file batch: the paths in one block of
// text, the digests in another, 16 bytes of bookkeeping an entry.
//
//   RecordedDigestIndex index(HashFormat::xxh64);
//   for (const HashEntry& entry : ...) index.add(entry);   // oldest first
//   index.finish();
//   index.find("_VIDEOS/A001.MOV");
class RecordedDigestIndex {
 public:
  explicit RecordedDigestIndex(HashFormat format);

  // Room for this many more entries and path bytes, asked for once: a block
  // grown by doubling would hold up to twice what it needs.
  void reserve(std::size_t entries, std::size_t path_bytes);
  void add(const HashEntry& entry);
  // Sorts the index for find(); add() is not called after it.
  void finish();

  enum class Recorded { not_at_all, with_digest, without_this_format };
  struct Found {
    Recorded recorded = Recorded::not_at_all;
    Digest digest;  // for with_digest
  };
  Found find(const std::filesystem::path& relative) const;

 private:
  static constexpr std::uint32_t NO_DIGEST = UINT32_MAX;

  struct Entry {
    std::uint64_t path_offset;
    std::uint32_t path_size;
    std::uint32_t digest_slot;  // NO_DIGEST: a good hash, none in this format
  };

  std::string_view path_of(const Entry& entry) const {
    return std::string_view(paths_).substr(entry.path_offset, entry.path_size);
  }

  HashFormat format_;
  std::size_t digest_size_;
  std::string paths_;
  std::vector<std::uint8_t> digests_;
  std::vector<Entry> entries_;
};

}  // namespace sorvane::mhl
