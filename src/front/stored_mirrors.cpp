/*
 * Keeps a list of folders as a text file, one encoded path a line, and decides which list a run
 * takes. Writing turns each path into printable ASCII, so a line break within a name cannot split
 * an entry, and reading reverses this line by line. The environment variable is looked at first,
 * and the file is opened only when that variable is unset or blank.
 */
#include "front/stored_mirrors.hpp"

#include <cctype>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/environment.hpp"
#include "fileops/new_file.hpp"
#include "folders/mirror_folders.hpp"

namespace sorvane {

namespace {

constexpr std::string_view HEX = "0123456789ABCDEF";

// '%' is refused here because it opens an escape: a folder named "%41" left as it is would read
// back as "A". A space is kept.
bool kept_as_it_is(unsigned char byte) { return byte >= 0x20 && byte < 0x7f && byte != '%'; }

std::string encoded(const std::string& path) {
  std::string line;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (kept_as_it_is(byte)) {
      line += c;
    } else {
      line += '%';
      // The high half of the byte comes first, then the low half, so 0xC3 becomes "%C3". The index
      // is taken from the unsigned byte, since a negative char would point outside HEX.
      line += HEX[byte >> 4];
      line += HEX[byte & 0x0f];
    }
  }
  return line;
}

// The position in HEX is the digit's value, so 'c' and 'C' both give 12. The cast to unsigned char
// is needed because toupper is undefined for negative values.
std::optional<int> hex_digit(char c) {
  const std::size_t at = HEX.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<int>(at);
}

// A '%' not followed by two hex digits is taken as it is: a list edited by hand
// still reads.
std::string decoded(std::string_view line) {
  std::string path;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Both digits must lie within the line: "%4" at its end is copied as it stands.
    if (line[i] == '%' && i + 2 < line.size()) {
      const auto high = hex_digit(line[i + 1]);
      const auto low = hex_digit(line[i + 2]);
      if (high && low) {
        path += static_cast<char>(*high * 16 + *low);
        // Moves to the second digit; the loop's own step then goes past it.
        i += 2;
        continue;
      }
    }
    path += line[i];
  }
  return path;
}

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

std::filesystem::path stored_mirrors_file(const std::filesystem::path& runtime_root) {
  return runtime_root / "system" / "mirrors.txt";
}

std::vector<std::filesystem::path> read_stored_mirrors(const std::filesystem::path& runtime_root) {
  const std::filesystem::path file = stored_mirrors_file(runtime_root);
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    // Copied before any other call can overwrite errno. Only a file that does not exist means an
    // empty list.
    const int error = errno;
    if (error == ENOENT) return {};
    throw std::filesystem::filesystem_error("cannot read the mirror list", file,
                                            std::error_code(error, std::generic_category()));
  }
  std::vector<std::filesystem::path> mirrors;
  std::string line;
  while (std::getline(in, line)) {
    // Lets a list saved with CRLF line ends read correctly. A path that really ends in a carriage
    // return is not harmed, since it is written as %0D.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!blank(line)) mirrors.emplace_back(decoded(line));
  }
  // getline stops in the same way at the end of the file and on a read error; without this check a
  // partly read list would pass for the whole one.
  if (in.bad()) {
    throw std::filesystem::filesystem_error("cannot read the mirror list", file,
                                            std::make_error_code(std::errc::io_error));
  }
  return mirrors;
}

void write_stored_mirrors(const std::filesystem::path& runtime_root,
                          const std::vector<std::filesystem::path>& mirrors) {
  std::string text;
  for (const auto& mirror : mirrors) text += encoded(mirror.string()) + "\n";
  const std::filesystem::path file = stored_mirrors_file(runtime_root);
  // The folder has to exist before the file can be written into it; one already there is left
  // alone.
  std::filesystem::create_directories(file.parent_path());
  write_file_replacing(file, text,
                       std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                           std::filesystem::perms::group_read |
                           std::filesystem::perms::others_read);
}

WindowMirrors window_mirrors(const std::filesystem::path& runtime_root) {
  const std::optional<std::string> variable = get_environment("KELM_MIRRORS");
  if (variable && !blank(*variable)) return {detail::split_mirror_list(*variable), true};
  return {read_stored_mirrors(runtime_root), false};
}

}  // namespace sorvane
