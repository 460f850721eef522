#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mhl/digest.hpp"
#include "mhl/list_hasher.hpp"

// The hash lists that come with a delivery, as their senders wrote them: lines
// of the coreutils kind ("HASH  NAME", "HASH *NAME"), tagged lines
// ("ALGO (NAME) = HASH"), and the XML hash lists older offload tools wrote
// (<hashlist> with one <hash> per file).
namespace sorvane::mhl {

enum class ListFormat { lines, tagged, xml };

// "sum", "tagged", "mhl": the word in log lines.
std::string_view list_format_name(ListFormat format);

struct ListEntry {
  std::string name;  // as the list gives it ('/' separates folders), escapes undone
  ListAlgorithm algorithm = ListAlgorithm::md5;
  Digest digest;
  // An XML list's xxhash64 was written in either byte order by its writers; one
  // that reads the other way round matches too.
  bool either_byte_order = false;
  std::size_t line = 0;  // where the entry is in its list (1-based; 0 for XML)

  bool matches(const Digest& computed) const;
};

struct SenderList {
  ListFormat format = ListFormat::lines;
  std::vector<ListEntry> entries;
};

// A list that cannot be read; what() reads "path: cause" (from read_sender_list)
// or "cause" (from parse_sender_list), the cause naming the line when there is one.
class SenderListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether a file of this name is taken for a hash list: an extension that names
// an algorithm (.md5, .sha1, .sha256, .xxh64, .xxh3, .xxh128, .xxh and their
// "sum" forms) or .mhl, a name such as MD5SUMS or SHA256SUMS, or checksums.txt.
// Its content still decides whether it is one.
bool is_sender_list_name(std::string_view file_name);

// The algorithm a list's name gives, if any (checksums.md5: md5).
std::optional<ListAlgorithm> algorithm_of_list_name(std::string_view file_name);

// Parses a whole list; file_name gives the algorithm of plain lines. An XML list
// is one whose first non-blank character is '<'. A list with no entry, a line of
// neither kind, an algorithm not offered or a hash of the wrong length throws
// SenderListError. Lines may end in CRLF; empty lines and lines starting with '#'
// are skipped.
SenderList parse_sender_list(std::string_view file_name, std::string_view text);

// A list no larger than this is read; a larger file of a list's name is no list.
inline constexpr std::size_t MAX_SENDER_LIST_BYTES = std::size_t{64} << 20;

// Reads and parses the list at path; throws SenderListError ("path: cause").
SenderList read_sender_list(const std::filesystem::path& path);

}  // namespace sorvane::mhl
