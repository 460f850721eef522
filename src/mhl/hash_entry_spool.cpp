/*
 * Keeps hash entries in a spool file, so that they need not stay in memory, and hands them back in
 * the order they were added. One spool stores the fields of each entry, the other its printed text
 * in larger pieces. The records carry no field names, so get_entry() must read the very sequence
 * and number widths that HashEntrySpool::add() writes; change both together.
 */
#include "mhl/hash_entry_spool.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "mhl/history.hpp"

namespace sorvane::mhl {
namespace {

// A byte of 1 or 0 goes first, so that an empty text and no text stay distinct.
void put_optional_text(SpoolFile& file, const std::optional<std::string>& text) {
  file.put_number(static_cast<std::uint8_t>(text.has_value()));
  if (text) file.put_text(*text);
}

void get_optional_text(SpoolFile::Reader& reader, std::optional<std::string>& text) {
  if (reader.get_number<std::uint8_t>() == 0) {
    text.reset();
    return;
  }
  // An existing string is filled again rather than replaced, which keeps its allocation from entry
  // to entry.
  if (!text) text.emplace();
  reader.get_text(*text);
}

void get_entry(SpoolFile::Reader& reader, std::string& path, HashEntry& entry) {
  reader.get_text(path);
  entry.path = path;
  if (reader.get_number<std::uint8_t>() == 0) {
    entry.size.reset();
  } else {
    entry.size = reader.get_number<std::uint64_t>();
  }
  get_optional_text(reader, entry.last_modification_date);
  // Values left from the entry before are reused; the loop overwrites every field of them.
  entry.hashes.resize(reader.get_number<std::uint32_t>());
  for (HashValue& value : entry.hashes) {
    value.format = static_cast<HashFormat>(reader.get_number<std::uint8_t>());
    value.action = static_cast<HashAction>(reader.get_number<std::uint8_t>());
    reader.get_text(value.value);
    get_optional_text(reader, value.hash_date);
  }
}

// What step throws for the spool's sake, as a HistoryError.
template <typename Step>
auto reading_spool(Step&& step) {
  try {
    return step();
  } catch (const std::system_error& error) {
    throw HistoryError(std::string("the generation's entries: ") + error.what());
  }
}

}  // namespace

void HashEntrySpool::add(const HashEntry& entry) {
  ++count_;
  path_bytes_ += entry.path.native().size();
  file_.put_text(entry.path.native());
  file_.put_number(static_cast<std::uint8_t>(entry.size.has_value()));
  if (entry.size) file_.put_number(*entry.size);
  put_optional_text(file_, entry.last_modification_date);
  file_.put_number(static_cast<std::uint32_t>(entry.hashes.size()));
  for (const HashValue& value : entry.hashes) {
    file_.put_number(static_cast<std::uint8_t>(value.format));
    file_.put_number(static_cast<std::uint8_t>(value.action));
    file_.put_text(value.value);
    put_optional_text(file_, value.hash_date);
  }
}

void HashEntrySpool::each_entry(const std::function<void(const HashEntry& entry)>& each) const {
  SpoolFile::Reader reader = reading_spool([&] { return file_.read(); });
  std::string path;
  HashEntry entry;
  while (reading_spool([&] {
    if (!reader.more()) return false;
    get_entry(reader, path, entry);
    return true;
  })) {
    // Called outside reading_spool(), so a std::system_error thrown by each is not taken for a
    // failure of the spool. The entry is overwritten by the next round, so each must copy what it
    // keeps.
    each(entry);
  }
}

void HashEntryTextSpool::add(const HashEntry& entry) {
  ++count_;
  printer_.print(entry, [this](std::string_view piece) { pending_ += piece; });
  // Checked only after a whole entry is printed, so a piece can be longer than PIECE_SIZE.
  if (pending_.size() >= PIECE_SIZE) {
    file_.put_text(pending_);
    pending_.clear();
  }
}

void HashEntryTextSpool::each_piece(const TextSink& out) const {
  SpoolFile::Reader reader = reading_spool([&] { return file_.read(); });
  std::string piece;
  while (reading_spool([&] {
    if (!reader.more()) return false;
    reader.get_text(piece);
    return true;
  })) {
    out(piece);
  }
  // The text not yet written to the file is the newest, so it goes out last.
  if (!pending_.empty()) out(pending_);
}

}  // namespace sorvane::mhl
