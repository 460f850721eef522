#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mhl/generation.hpp"
#include "mhl/recorded_files.hpp"

namespace sorvane::mhl {

// Every file the history records, with the size and good hashes of its latest
// entry that holds one (the rule of recorded_files(), which it lists the same, in
// the same order), kept compact for a history of a million files: the paths and
// hash texts in blocks of a megabyte (never copied to grow), 24 bytes of
// bookkeeping a file, entries a later generation replaced given back generation by
// generation.
//
//   RecordedFileIndex index;
//   for each generation, oldest first: index.add(entry) for each entry; index.finish();
//   for (std::size_t i = 0; i < index.size(); ++i) index.file(i) ...
class RecordedFileIndex {
 public:
  // Entries of one generation in their order; finish() after the last of each.
  void add(const HashEntry& entry);
  // Orders the files by path (as std::filesystem::path orders them), keeps the
  // latest record of each, and gives the room of the others back.
  void finish();

  std::size_t size() const { return files_.size(); }
  // File i, its hashes those not "failed" (none: only ever recorded as failed).
  RecordedFile file(std::size_t i) const;
  std::string_view path(std::size_t i) const { return path_of(files_[i]); }
  bool has_hashes(std::size_t i) const { return files_[i].record_size > files_[i].path_size; }
  // The size file i's latest entry records, if it records one.
  std::optional<std::uint64_t> recorded_size(std::size_t i) const {
    if (files_[i].size == NO_SIZE) return std::nullopt;
    return files_[i].size;
  }
  // Of the sizes recorded.
  std::uint64_t total_size() const;

  // The position of a recorded path, by binary search.
  std::optional<std::size_t> find(std::string_view relative) const;

 private:
  static constexpr std::size_t BLOCK_SIZE = std::size_t{1} << 20;
  // An entry without a size; no file is this large (a file's size is a signed
  // 64-bit number), and the bookkeeping stays at 24 bytes a file.
  static constexpr std::uint64_t NO_SIZE = ~std::uint64_t{0};

  struct File {
    std::uint64_t offset;  // of its record: block * BLOCK_SIZE + where in the block
    std::uint32_t path_size;
    std::uint32_t record_size;
    std::uint64_t size;
  };

  // A record: the path, then each good hash (format, text size, text).
  std::string_view record_of(const File& file) const {
    return std::string_view(blocks_[file.offset / BLOCK_SIZE])
        .substr(file.offset % BLOCK_SIZE, file.record_size);
  }
  std::string_view path_of(const File& file) const {
    return record_of(file).substr(0, file.path_size);
  }
  // Puts a record after the others (in a new block when the last is full) and
  // returns its offset.
  static std::uint64_t place(std::vector<std::string>& blocks, std::string_view record);

  std::vector<std::string> blocks_;  // records never straddle two blocks
  std::size_t record_bytes_ = 0;     // in blocks_
  std::vector<File> files_;
  std::string record_;  // the one add() builds, to keep its allocation
};

// Whether path a comes before path b as std::filesystem::path orders relative
// paths without empty names: name by name, so "a/b" before "a-b".
bool path_before(std::string_view a, std::string_view b);

}  // namespace sorvane::mhl
