#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>

#include "core/spool_file.hpp"
#include "mhl/generation.hpp"

namespace sorvane::mhl {

// The <hash> entries of a generation in the making, kept in an unnamed temporary
// file (core/spool_file.hpp) instead of memory: a batch of a million frames
// records two million entries.
//
// add() never throws for the file's sake: a failed write is kept and reported by
// each_entry(), so the files already placed are not failed for their record.
class HashEntrySpool {
 public:
  // Where the temporary file goes: a folder written by no one else (the job's
  // system folder); empty: the system's temporary folder.
  explicit HashEntrySpool(std::filesystem::path folder) : file_(std::move(folder)) {}

  void add(const HashEntry& entry);
  std::size_t size() const { return count_; }
  // The bytes of all the entries' paths, for a caller that keeps them.
  std::size_t path_bytes() const { return path_bytes_; }

  // Reads every entry back in the order added; entry is valid during the call.
  // Throws HistoryError naming the folder and the reason when an entry was not
  // kept or cannot be read back.
  void each_entry(const std::function<void(const HashEntry& entry)>& each) const;

 private:
  SpoolFile file_;
  std::size_t count_ = 0;
  std::size_t path_bytes_ = 0;
};

// The same for a caller that needs only the generation's text: each entry kept
// as the text it has in the generation (HashEntryPrinter), made as it is added.
class HashEntryTextSpool {
 public:
  explicit HashEntryTextSpool(std::filesystem::path folder) : file_(std::move(folder)) {}

  void add(const HashEntry& entry);
  std::size_t size() const { return count_; }

  // Hands the text of every entry to out, in the order added. Throws HistoryError
  // naming the folder and the reason when some of it was not kept or cannot be
  // read back.
  void each_piece(const TextSink& out) const;

 private:
  static constexpr std::size_t PIECE_SIZE = 64 * 1024;

  SpoolFile file_;
  HashEntryPrinter printer_;
  std::string pending_;  // the text of the last entries, not yet in the file
  std::size_t count_ = 0;
};

}  // namespace sorvane::mhl
