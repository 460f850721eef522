#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mhl/hash_format.hpp"

namespace sorvane::mhl {

// One generation of a history: the content of one NNNN_*.mhl file. Dates are
// xs:dateTime text with an offset (see date_time.hpp); hashes are lowercase hex.

struct CreatorInfo {
  std::string creation_date;
  std::string hostname;
  std::string tool_name = "Sorvane";
  std::string tool_version;
  std::optional<std::string> comment;  // the job puts the source folder's path here
};

enum class Process { transfer, in_place };  // "transfer", "in-place"

struct RootHash {
  HashFormat format = DEFAULT_HASH_FORMAT;
  std::string content;    // hex
  std::string structure;  // hex
  std::optional<std::string> hash_date;
};

struct ProcessInfo {
  Process process = Process::transfer;
  std::optional<RootHash> root_hash;
  std::vector<std::string> ignore_patterns;  // the job and --verify use IGNORE_PATTERNS
};

enum class HashAction { original, verified, failed };

struct HashValue {
  HashFormat format = DEFAULT_HASH_FORMAT;
  std::string hex;
  HashAction action = HashAction::original;
  std::optional<std::string> hash_date;
};

// One <hash> element: a file, its size and times, and its hashes. path is relative
// to the project folder, raw bytes (written through encode_path()).
struct HashEntry {
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::optional<std::string> last_modification_date;
  std::vector<HashValue> hashes;
};

struct Generation {
  CreatorInfo creator;
  ProcessInfo process;
  std::vector<HashEntry> hashes;
};

std::string_view process_name(Process process);
std::string_view action_name(HashAction action);

// The generation as a UTF-8 XML document: <hashlist version="2.0"
// xmlns="urn:ASC:MHL:v2.0"> with creatorinfo, processinfo and hashes in that
// order, and the hashes of one entry sorted into the format order. The same
// generation always gives the same bytes.
std::string generation_xml(const Generation& generation);

// A document that is not a generation this reader understands: the reason says
// what and where.
class GenerationFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a generation back (directoryhash entries and unknown hash formats are
// skipped). Throws GenerationFormatError.
Generation read_generation_xml(std::string_view document);

}  // namespace sorvane::mhl
