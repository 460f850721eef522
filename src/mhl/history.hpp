#pragma once

#include <ctime>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "mhl/chain.hpp"
#include "mhl/generation.hpp"

namespace sorvane::mhl {

// The history of a project folder lives in its ascmhl/ folder: one generation file
// per operation, never changed once written, and ascmhl_chain.xml listing them all.

std::filesystem::path history_folder(const std::filesystem::path& project);
std::filesystem::path chain_file(const std::filesystem::path& project);

// "0001_<project folder name>_2026-12-15_114000Z.mhl": the number with at least
// four digits and the operation's start in UTC.
std::string generation_file_name(unsigned sequence_number, const std::string& project_name,
                                 std::time_t start);

// The generation files of an ascmhl/ folder ("<number>_....mhl", number from 1)
// by their number.
std::map<unsigned, std::filesystem::path> generation_files_on_disk(
    const std::filesystem::path& folder);

// The file a chain's <path> names inside folder. An earlier Sorvane wrote these
// names in the percent form: when no file has the text as its name, the file
// whose name the percent form decodes to is taken, if there is one. (The chain's
// C4 ID then proves it is the generation the chain lists.)
std::filesystem::path generation_file(const std::filesystem::path& folder,
                                      const std::string& chain_name);

// The name of the folder itself, also for "." or a path that ends in '/'.
std::string project_folder_name(const std::filesystem::path& project);

// A history that could not be read or written: the message names the file and why.
class HistoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The chain of a project folder; an empty list when there is no chain file.
// Throws HistoryError when the file cannot be read or is not a valid chain.
std::vector<ChainEntry> read_chain(const std::filesystem::path& project);

// The whole content of a file; throws HistoryError naming the file.
std::string read_whole_file(const std::filesystem::path& file);

struct WrittenGeneration {
  std::filesystem::path path;  // ascmhl/NNNN_..._...Z.mhl inside the project folder
  unsigned sequence_number = 0;
  std::string c4;
};

// Adds a generation to the project folder's history: creates ascmhl/ if needed,
// takes the number after the last one (in the chain or on the disk), and through
// the file operations (fileops/new_file.hpp) writes the file complete and
// read-only, flushes it and publishes it under its final name without ever
// replacing a file (a name taken meanwhile moves on to the next number), then
// replaces the chain file atomically, flushed with its folder. Throws HistoryError naming the file
// and the reason; a failure before the chain is replaced leaves the chain as it was.
WrittenGeneration write_next_generation(const std::filesystem::path& project,
                                        const Generation& generation, std::time_t start);

// The same, with the entries of more after those of generation.hashes (see
// write_generation_xml()): the text goes to the file as it is made.
WrittenGeneration write_next_generation(const std::filesystem::path& project,
                                        const Generation& generation, const EachHashEntry& more,
                                        std::time_t start);

// The same, with the entries of generation.hashes replaced by those whose text
// entries hands on (see HashEntryPrinter): any (has_entries) or none.
WrittenGeneration write_next_generation(const std::filesystem::path& project,
                                        const Generation& generation, bool has_entries,
                                        const EachEntryText& entries, std::time_t start);

}  // namespace sorvane::mhl
