/*
 * Packs every added entry into one flat byte record and keeps a table of fixed-size rows that
 * point into those records. add() appends a record and its row; finish() sorts the rows by path,
 * drops all but one row a path, and may copy the surviving records into fresh blocks. find()
 * searches by the order finish() leaves, so it is only valid after it. More entries may follow a
 * finish(): they land further on than the kept ones, so the next finish() still sees them as
 * later.
 */
#include "mhl/recorded_file_index.hpp"

#include <algorithm>
#include <cstring>

namespace sorvane::mhl {
namespace {

// '/' sorts before every other byte: a name ends before any longer one.
unsigned char order_of(char byte) { return byte == '/' ? 0 : static_cast<unsigned char>(byte); }

template <typename Number>
void put_number(std::string& out, Number value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Copies the bytes out, as a number in a record follows text and may lie at any alignment, then
// moves the view past it. The view must hold at least that many bytes.
template <typename Number>
Number get_number(std::string_view& in) {
  Number value{};
  std::memcpy(&value, in.data(), sizeof value);
  in.remove_prefix(sizeof value);
  return value;
}

}  // namespace

bool path_before(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return order_of(a[i]) < order_of(b[i]);
  }
  return a.size() < b.size();
}

std::uint64_t RecordedFileIndex::place(std::vector<std::string>& blocks, std::string_view record) {
  // A record longer than a block gets a block to itself, and the next one opens another, so
  // offsets stay unique. With 100 bytes in the second block, the next record's offset is 1048576 +
  // 100 = 1048676.
  if (blocks.empty() || blocks.back().size() + record.size() > BLOCK_SIZE) {
    blocks.emplace_back().reserve(std::max(BLOCK_SIZE, record.size()));
  }
  std::string& block = blocks.back();
  const std::uint64_t offset = (blocks.size() - 1) * BLOCK_SIZE + block.size();
  block += record;
  return offset;
}

void RecordedFileIndex::add(const HashEntry& entry) {
  const std::string& path = entry.path.native();
  // A 4-byte path with one good hash of 16 characters makes 4 + 1 + 4 + 16 = 25 bytes. Without a
  // good hash the record is the path alone, which is what has_hashes() tests by the sizes.
  record_ = path;
  for (const HashValue& value : entry.hashes) {
    if (!is_good(value)) continue;
    put_number(record_, static_cast<std::uint8_t>(value.format));
    put_number(record_, static_cast<std::uint32_t>(value.value.size()));
    record_ += value.value;
  }
  files_.push_back({place(blocks_, record_), static_cast<std::uint32_t>(path.size()),
                    static_cast<std::uint32_t>(record_.size()), entry.size.value_or(NO_SIZE)});
  record_bytes_ += record_.size();
}

void RecordedFileIndex::finish() {
  // Records lie in the order added: of one path, the later record lies further on.
  std::ranges::sort(files_, [this](const File& a, const File& b) {
    const std::string_view path_a = path_of(a);
    const std::string_view path_b = path_of(b);
    if (path_a != path_b) return path_before(path_a, path_b);
    return a.offset < b.offset;
  });
  // Of the records of one path, the last with a good hash counts, else the last.
  std::size_t kept = 0;
  for (std::size_t first = 0; first < files_.size();) {
    std::size_t end = first + 1;
    while (end < files_.size() && path_of(files_[end]) == path_of(files_[first])) ++end;
    std::size_t chosen = end - 1;
    // The test comes before the decrement, so i runs from end - 1 down to first without wrapping
    // below zero.
    for (std::size_t i = end; i-- > first;) {
      if (files_[i].record_size > files_[i].path_size) {
        chosen = i;
        break;
      }
    }
    files_[kept++] = files_[chosen];
    first = end;
  }
  files_.resize(kept);
  files_.shrink_to_fit();

  // Records of replaced entries are given back once they are a third of the blocks.
  std::size_t live = 0;
  for (const File& file : files_) live += file.record_size;
  if (2 * record_bytes_ <= 3 * live) return;
  std::vector<std::string> compact;
  // record_of() still reads the old blocks here, so they are replaced only after the last record
  // is copied.
  for (File& file : files_) file.offset = place(compact, record_of(file));
  blocks_ = std::move(compact);
  record_bytes_ = live;
}

RecordedFile RecordedFileIndex::file(std::size_t i) const {
  const File& entry = files_[i];
  RecordedFile file;
  file.path = std::string(path_of(entry));
  // A size recorded beside failed hashes only is left out, as recorded_files() does.
  if (!has_hashes(i)) return file;
  file.size = recorded_size(i);
  std::string_view hashes = record_of(entry).substr(entry.path_size);
  while (!hashes.empty()) {
    HashValue& value = file.hashes.emplace_back();
    value.format = static_cast<HashFormat>(get_number<std::uint8_t>(hashes));
    const auto size = get_number<std::uint32_t>(hashes);
    value.value = std::string(hashes.substr(0, size));
    hashes.remove_prefix(size);
  }
  return file;
}

std::uint64_t RecordedFileIndex::total_size() const {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (has_hashes(i)) total += recorded_size(i).value_or(0);
  }
  return total;
}

std::optional<std::size_t> RecordedFileIndex::find(std::string_view relative) const {
  const auto at = std::ranges::lower_bound(files_, relative, path_before,
                                           [this](const File& file) { return path_of(file); });
  if (at == files_.end() || path_of(*at) != relative) return std::nullopt;
  return static_cast<std::size_t>(at - files_.begin());
}

}  // namespace sorvane::mhl
