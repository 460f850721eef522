/*
 * Recognises checksum lists by file name, reads them whole and turns them into entries to compare
 * digests with. read_sender_list() loads the file and passes its text to parse_sender_list(),
 * which picks the parser by the content: the name only supplies the algorithm for plain sum lines.
 * Failures surface as SenderListError, with the path put in front when a file was being read.
 */
#include "mhl/sender_list.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "mhl/sender_list_parts.hpp"

namespace sorvane::mhl {
namespace {

std::string lower_case(std::string_view text) {
  std::string lower;
  // std::tolower() is undefined for negative values, which a plain char holds for bytes above 127
  // where it is signed; hence the cast.
  for (const char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// An extension (without its dot) and the algorithm it gives, if one.
struct ListExtension {
  std::string_view extension;
  // None for a list whose name does not tell the algorithm; the file still counts as a list.
  std::optional<ListAlgorithm> algorithm;
};
constexpr std::array<ListExtension, 13> LIST_EXTENSIONS = {{
    {"md5", ListAlgorithm::md5},
    {"md5sum", ListAlgorithm::md5},
    {"sha1", ListAlgorithm::sha1},
    {"sha1sum", ListAlgorithm::sha1},
    {"sha256", ListAlgorithm::sha256},
    {"sha256sum", ListAlgorithm::sha256},
    {"xxh", ListAlgorithm::xxh64},
    {"xxh64", ListAlgorithm::xxh64},
    {"xxh64sum", ListAlgorithm::xxh64},
    {"xxh3", ListAlgorithm::xxh3},
    {"xxh128", ListAlgorithm::xxh128},
    {"mhl", std::nullopt},
    {"xxhsum", ListAlgorithm::xxh64},
}};

// Whole names (lower case) of the lists that say their algorithm in the name.
struct ListName {
  std::string_view name;
  std::optional<ListAlgorithm> algorithm;
};
constexpr std::array<ListName, 10> LIST_NAMES = {{
    {"md5sums", ListAlgorithm::md5},
    {"md5sums.txt", ListAlgorithm::md5},
    {"sha1sums", ListAlgorithm::sha1},
    {"sha1sums.txt", ListAlgorithm::sha1},
    {"sha256sums", ListAlgorithm::sha256},
    {"sha256sums.txt", ListAlgorithm::sha256},
    {"xxh64sums", ListAlgorithm::xxh64},
    {"checksums", std::nullopt},
    {"checksums.txt", std::nullopt},
    {"hashes.txt", std::nullopt},
}};

std::optional<ListExtension> list_extension(std::string_view lower_name) {
  const std::size_t dot = lower_name.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".md5" is no list, while "A001.MOV.md5"
  // gives "md5" from its last dot.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = lower_name.substr(dot + 1);
  for (const ListExtension& known : LIST_EXTENSIONS) {
    if (known.extension == extension) return known;
  }
  return std::nullopt;
}

std::optional<ListName> list_name(std::string_view lower_name) {
  for (const ListName& known : LIST_NAMES) {
    if (known.name == lower_name) return known;
  }
  return std::nullopt;
}

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& cause) {
  throw SenderListError(path.string() + ": " + cause);
}

// Follows a link, as the copy of the list does; a FIFO or a device is no list
// (opened without waiting for a writer, then refused).
std::string read_whole(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fail(path, std::strerror(errno));
  // Closes the descriptor on every way out, including the exceptions fail() throws.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) fail(path, std::strerror(errno));
  if (!S_ISREG(status.st_mode)) fail(path, "not a regular file");
  // Checked before the text is allocated, so an oversized file costs no memory.
  if (static_cast<std::uint64_t>(status.st_size) > MAX_SENDER_LIST_BYTES) {
    fail(path, "larger than " + std::to_string(MAX_SENDER_LIST_BYTES >> 20) + " MiB");
  }
  std::string text(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t done = 0;
  // A read may return fewer bytes than asked for, so it goes on from where the last one ended. A
  // file that shrinks meanwhile ends the loop early and the text is cut to what arrived; bytes
  // added after the size was taken are not read.
  while (done < text.size()) {
    const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(path, std::strerror(errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  text.resize(done);
  return text;
}

}  // namespace

std::string_view list_format_name(ListFormat format) {
  switch (format) {
    case ListFormat::lines:
      return "sum";
    case ListFormat::tagged:
      return "tagged";
    case ListFormat::xml:
      return "mhl";
  }
  return "";
}

bool ListEntry::matches(const Digest& computed) const {
  if (computed == digest) return true;
  // With either_byte_order set, a listed 01 02 03 04 also matches a computed 04 03 02 01. The
  // sizes must agree first, as only the computed bytes are reversed.
  if (!either_byte_order || computed.size() != digest.size()) return false;
  const std::span<const std::uint8_t> bytes = computed.bytes();
  std::array<std::uint8_t, Digest::MAX_SIZE> reversed{};
  std::reverse_copy(bytes.begin(), bytes.end(), reversed.begin());
  return Digest(std::span<const std::uint8_t>(reversed.data(), bytes.size())) == digest;
}

bool is_sender_list_name(std::string_view file_name) {
  const std::string lower = lower_case(file_name);
  return list_extension(lower).has_value() || list_name(lower).has_value();
}

std::optional<ListAlgorithm> algorithm_of_list_name(std::string_view file_name) {
  const std::string lower = lower_case(file_name);
  // The extension decides before the whole name does. "sha1sums.txt" has no known extension and is
  // found among the names, whereas "checksums.mhl" stops here with no algorithm.
  if (const std::optional<ListExtension> extension = list_extension(lower)) {
    return extension->algorithm;
  }
  if (const std::optional<ListName> name = list_name(lower)) return name->algorithm;
  return std::nullopt;
}

SenderList parse_sender_list(std::string_view file_name, std::string_view text) {
  // Blanks before the first character do not hide an XML list. A byte-order mark would, so the
  // text after its three bytes is parsed afresh and this position is found again.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // A byte-order mark, as some writers put before XML or lines.
  if (text.starts_with("\xEF\xBB\xBF")) return parse_sender_list(file_name, text.substr(3));
  SenderList list = first != std::string_view::npos && text[first] == '<'
                        ? detail::parse_legacy_hash_list(text)
                        : detail::parse_sum_lines(text, algorithm_of_list_name(file_name));
  // A text that is empty or all blank goes to the line parser, and a result without entries is an
  // error rather than an empty list.
  if (list.entries.empty()) throw SenderListError("no entries");
  return list;
}

SenderList read_sender_list(const std::filesystem::path& path) {
  const std::string text = read_whole(path);
  // Adds the path to a message that lacks it: "no entries" becomes "<path>: no entries". The
  // reading stays outside the try, as its errors name the path already and would carry it twice.
  try {
    return parse_sender_list(path.filename().native(), text);
  } catch (const SenderListError& error) {
    fail(path, error.what());
  }
}

}  // namespace sorvane::mhl
