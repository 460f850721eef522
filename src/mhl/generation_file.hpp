#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mhl/generation.hpp"
#include "mhl/hash_entry_spool.hpp"

namespace sorvane::mhl {

// One generation file of a history, read once from start to end in pieces: its C4
// ID taken of the bytes as they pass, the XML parsed as it comes
// (generation_reader.hpp, the one reader of a generation), and its <hash> entries
// kept in an unnamed temporary file rather than in memory, so that a generation of
// a million files is read in a few megabytes.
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
  const std::string& c4() const;

  // The generation without its <hash> entries (generation().hashes is empty). Throws HistoryError
  // when the file cannot be read, GenerationFormatError when it is not a generation or a path in it
  // leaves the project folder.
  const Generation& generation() const;

  // Hands each <hash> entry to each, in the order of the file; entry is valid
  // during the call. Throws as generation() does, or HistoryError when the kept
  // entries cannot be read back.
  void each_entry(const std::function<void(const HashEntry& entry)>& each) const;

 private:
  void read();
  // Each kept entry with its path decoded; throws GenerationFormatError for a path
  // that cannot be decoded or leaves the project folder.
  void decode_entries(const std::function<void(const HashEntry& entry)>& each) const;

  std::filesystem::path file_;
  std::string c4_;
  std::string unreadable_;  // why the file's bytes could not be read
  std::exception_ptr not_a_generation_;
  Generation generation_;
  std::optional<HashEntrySpool> entries_;  // their paths as the file holds them
  std::vector<bool> percent_marks_;        // of the kept entries, in order
};

}  // namespace sorvane::mhl
