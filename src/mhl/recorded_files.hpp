#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mhl/chain.hpp"
#include "mhl/generation.hpp"

namespace sorvane::mhl {

// What the history of a project folder says, and what is wrong with it.
struct HistoryCheck {
  bool has_history_folder = false;
  bool has_chain = false;
  std::string chain_problem;                     // the chain file exists but is not valid
  std::vector<std::string> missing_generations;  // named in the chain, absent
  std::vector<std::string> c4_mismatches;        // bytes differ from the chain's C4
  std::vector<std::string> unreadable;           // "name: reason" of generations not understood
  std::vector<Generation> generations;           // every readable generation, oldest first

  bool has_problems() const;
};

// Reads ascmhl/ of a project folder: the chain, and each generation it names,
// checked against its C4. Without a chain, the generation files on the disk are
// read in their number order (there is nothing to check them against). Never
// throws for a bad history; the check says what is wrong.
HistoryCheck check_history(const std::filesystem::path& project);

// The same without keeping the <hash> entries in memory: once a generation is known
// to be readable, it is handed to each with its entries (in the order of its
// file), oldest first; check.generations then holds the generations without
// their entries, unless each adds them (generation is the one in the check).
using EachGeneration = std::function<void(Generation& generation, const EachHashEntry& entries)>;
HistoryCheck check_history(const std::filesystem::path& project, const EachGeneration& each);

// A file as the history knows it: its latest hashes that were not "failed".
struct RecordedFile {
  std::filesystem::path path;         // relative to the project folder
  std::optional<std::uint64_t> size;  // none: its entry gives none
  std::vector<HashValue> hashes;
};

// Every file the generations record, sorted by path, each with the hashes of the
// latest generation that recorded it as original or verified (a "failed" record
// holds the bytes found, not the bytes filed). A file only ever recorded as failed
// is listed without hashes: nothing can verify it.
std::vector<RecordedFile> recorded_files(const std::vector<Generation>& generations);

// Whether a hash counts as the file's bytes: any action but "failed".
bool is_good(const HashValue& value);

// The rule behind recorded_files(), without copying: per recorded path (in the
// order first seen), the latest entry holding a good hash, or nullptr when every
// entry of it failed. The pointers point into the generations (oldest first).
struct LatestRecord {
  const std::filesystem::path* path;
  const HashEntry* entry;
};
std::vector<LatestRecord> latest_good_entries(std::span<const Generation* const> generations);

// Whether a recorded path stays inside the project folder: relative, with no
// empty, "." or ".." names.
bool is_safe_relative_path(const std::filesystem::path& path);
// The same of a path's bytes ('/' between names), without splitting it into a
// std::filesystem::path.
bool is_safe_relative_text(std::string_view path);

}  // namespace sorvane::mhl
