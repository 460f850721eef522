#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mhl/generation.hpp"
#include "mhl/hash_entry_spool.hpp"

namespace sorvane::mhl {

// One generation file of a history, read once from start to end in pieces: its C4
// ID taken of the bytes as they pass, the XML parsed as it comes (expat), and its
// <hash> entries kept in an unnamed temporary file rather than in memory, so that
// a generation of a million files is read in a few megabytes.
//
// A file this reading does not take as it comes (damaged, not UTF-8, a DOCTYPE,
// anything refused) is read again whole by read_generation_xml(), which gives the
// verdict and its reason: a generation is taken or refused exactly as that reader
// takes or refuses it, with the same content.
//
//   GenerationFile file(path);
//   if (file.c4() != expected) ...            // throws HistoryError: unreadable
//   const Generation& head = file.generation();  // throws: not a generation
//   file.each_entry([](const HashEntry& entry) { ... });
class GenerationFile {
 public:
  // Reads the file; never throws (what went wrong is thrown by the calls below).
  explicit GenerationFile(std::filesystem::path file);

  // The C4 ID of the file's bytes. Throws HistoryError naming the file when it
  // cannot be read.
  const std::string& c4();

  // The generation without its <hash> entries (generation().hashes is empty). Throws HistoryError
  // when the file cannot be read, GenerationFormatError when it is not a generation or a path in it
  // leaves the project folder.
  const Generation& generation();

  // Hands each <hash> entry to each, in the order of the file; entry is valid
  // during the call. Throws as generation() does, or HistoryError when the kept
  // entries cannot be read back.
  void each_entry(const std::function<void(const HashEntry& entry)>& each);

  // Whether the file was taken as it came, or left to the whole-document reader.
  bool read_in_pieces() const { return entries_.has_value(); }

 private:
  // What the reading in pieces found: entries with their <path> text, decoded
  // once the generation's form is known (its mark comes after the entries).
  struct Streamed;
  void read_piece_by_piece();
  void read_whole();
  void decode_entries(const std::function<void(const HashEntry& entry)>& each) const;

  std::filesystem::path file_;
  std::string c4_;
  Generation generation_;
  std::optional<HashEntrySpool> entries_;  // read in pieces
  std::vector<bool> percent_marks_;        // of the kept entries, in order
  std::vector<HashEntry> whole_entries_;   // read whole
  bool read_ = false;                      // c4_ and generation_ hold the file
};

}  // namespace sorvane::mhl
