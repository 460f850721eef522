#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mhl/hash_format.hpp"

namespace sorvane::mhl {

// One generation of a history: the content of one NNNN_*.mhl file. Dates are
// xs:dateTime text with an offset (see date_time.hpp); hashes are text as the
// generation holds them (see hash_text.hpp: hex, or a C4 ID).

struct CreatorInfo {
  std::string creation_date;
  std::string hostname;
  std::string tool_name = "Sorvane";
  std::string tool_version;
  std::optional<std::string> comment;  // the job puts the source folder's path here
};

enum class Process { transfer, in_place };  // "transfer", "in-place"

// The content and structure hashes of a folder (see directory_hash.hpp), in one
// format: the roothash of the project folder, a directoryhash of a folder in it.
struct FolderHash {
  HashFormat format = DEFAULT_HASH_FORMAT;
  std::string content;
  std::string structure;
  std::optional<std::string> hash_date;
};

struct ProcessInfo {
  Process process = Process::transfer;
  std::optional<FolderHash> root_hash;
  std::vector<std::string> ignore_patterns;  // the job and --verify use IGNORE_PATTERNS
};

enum class HashAction { original, verified, failed };

struct HashValue {
  HashFormat format = DEFAULT_HASH_FORMAT;
  std::string value;
  HashAction action = HashAction::original;
  std::optional<std::string> hash_date;
};

// One <hash> element: a file, its size and times, and its hashes. path is relative
// to the project folder, raw bytes (written as path_encoding.hpp says). Other
// writers may leave the size out (one does for an empty file): none is not a size
// of 0, and the file's hashes decide either way.
struct HashEntry {
  std::filesystem::path path;
  std::optional<std::uint64_t> size;
  std::optional<std::string> last_modification_date;
  std::vector<HashValue> hashes;
};

// One <directoryhash> element: a folder below the project folder ('/' between
// names, raw bytes) and its hashes.
struct DirectoryEntry {
  std::filesystem::path path;
  FolderHash hash;
};

struct Generation {
  CreatorInfo creator;
  ProcessInfo process;
  std::vector<HashEntry> hashes;
  std::vector<DirectoryEntry> directories;
  // Read from a generation of an earlier Sorvane: its paths were all in the
  // percent form, and its root hash left empty folders out.
  bool earlier_form = false;
};

std::string_view process_name(Process process);
std::string_view action_name(HashAction action);

// The generation as a UTF-8 XML document: <hashlist version="2.0"
// xmlns="urn:ASC:MHL:v2.0"> with creatorinfo, processinfo, hashes (each file's
// <hash>, then each folder's <directoryhash>) and metadata in that order, the
// hashes of one entry sorted into the format order. The same generation always
// gives the same bytes.
//
// Two marks of this program's own, inside the format's <metadata> elements
// (namespace SORVANE_NAMESPACE), which other readers skip:
//   - <hashlist>'s <metadata> holds <names>as-is</names>: the paths of this
//     generation are written as they are. A generation by Sorvane without it is
//     of the earlier form (every path in the percent form);
//   - an entry whose path is in the percent form holds <metadata><percentpath/>
//     </metadata>: a path without the mark is the name as it is, '%' included.
std::string generation_xml(const Generation& generation);

// Hands each of the <hash> entries a generation holds outside memory to each, in
// order (see hash_entry_spool.hpp).
using EachHashEntry = std::function<void(const std::function<void(const HashEntry&)>& each)>;
// Takes a generation's text piece by piece.
using TextSink = std::function<void(std::string_view piece)>;

// The text generation_xml() gives, piece by piece into out, with the entries of
// more after those of generation.hashes: the whole text is never in memory.
void write_generation_xml(const Generation& generation, const EachHashEntry& more,
                          const TextSink& out);

// The text of <hash> entries as write_generation_xml() prints them, one entry at a
// time, for a caller that keeps the text rather than the entries.
class HashEntryPrinter {
 public:
  HashEntryPrinter();
  ~HashEntryPrinter();
  HashEntryPrinter(const HashEntryPrinter&) = delete;
  HashEntryPrinter& operator=(const HashEntryPrinter&) = delete;
  HashEntryPrinter(HashEntryPrinter&&) noexcept;
  HashEntryPrinter& operator=(HashEntryPrinter&&) noexcept;
  void print(const HashEntry& entry, const TextSink& out);

 private:
  struct Scratch;
  std::unique_ptr<Scratch> scratch_;
};

// Hands the text of <hash> entries printed by HashEntryPrinter to out, in order.
using EachEntryText = std::function<void(const TextSink& out)>;

// The text write_generation_xml() gives when its entries are those whose text
// entries hands on: any (has_entries) or none.
void write_generation_xml(const Generation& generation, bool has_entries,
                          const EachEntryText& entries, const TextSink& out);

// A document that is not a generation this reader understands: the reason says
// what and where.
class GenerationFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* SORVANE_NAMESPACE = "urn:sorvane:ascmhl:names";

// Reads a generation back, from this program or any other writer of the format
// (hash formats it does not know are skipped; of a roothash or directoryhash, the
// first format it knows is kept), with the reader of generation_reader.hpp.
// Throws GenerationFormatError.
Generation read_generation_xml(std::string_view document);

}  // namespace sorvane::mhl
