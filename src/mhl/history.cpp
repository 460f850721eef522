/*
 * Adds generations to a project folder's history and reads its chain back. Each
 * write_next_generation() overload ends in write_next_document(), handing it the text as a
 * callback; that function picks a number, streams the text into a new file while hashing it, and
 * replaces the chain last. The order matters: a run stopped between those two steps leaves a
 * complete generation that the chain lacks, and the next write lists it through
 * add_unlisted_generations(). No state is held between calls; the chain and the folder are read
 * anew.
 */
#include "mhl/history.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

#include "fileops/new_file.hpp"
#include "mhl/c4_id.hpp"
#include "mhl/date_time.hpp"
#include "mhl/hasher.hpp"
#include "mhl/ignore_patterns.hpp"
#include "mhl/path_encoding.hpp"

namespace sorvane::mhl {
namespace {

using std::filesystem::perms;
// Mode 0444 for a generation; the owner's write bit added below makes 0644 for the chain.
constexpr perms READ_ONLY = perms::owner_read | perms::group_read | perms::others_read;
constexpr perms CHAIN_PERMISSIONS = READ_ONLY | perms::owner_write;

// The number of a generation file ("<number>_....mhl"), 0 for any other name.
unsigned sequence_number_of(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  unsigned number = 0;
  // Digits are read as decimal, leading zeros included: "0007_day.mhl" gives 7. A number too large
  // for unsigned is an error and ends as 0. In a name made of digits alone, end points at the
  // string's terminating null, which can be read and is not '_'.
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  const bool numbered = error == std::errc() && end != name.data() && *end == '_';
  return numbered && name.ends_with(".mhl") ? number : 0;
}

[[noreturn]] void fail_errno(int error, const std::string& what,
                             const std::filesystem::path& path) {
  throw HistoryError(what + " " + path.string() + ": " + std::strerror(error));
}

// Generations published after the chain's last one (by a run stopped before it
// replaced the chain, or by another process meanwhile) are complete files: they
// join the chain in their order, as long as the numbers follow without a gap.
// The one just written has its C4 ID already, taken of its bytes on their way
// into the file.
void add_unlisted_generations(const std::filesystem::path& folder, std::vector<ChainEntry>& chain,
                              const WrittenGeneration& written) {
  const std::map<unsigned, std::filesystem::path> files = generation_files_on_disk(folder);
  // Starting at the size plus one takes the chain's entries to be numbered from 1 without gaps.
  // With three entries and files 4, 5 and 7 on the disk, 4 and 5 are added and the search stops at
  // 6.
  for (auto number = static_cast<unsigned>(chain.size()) + 1;; ++number) {
    const auto found = files.find(number);
    if (found == files.end()) return;
    // The path is compared too, since another file may carry the same number; such a file is read
    // to get its C4 ID.
    const bool just_written = number == written.sequence_number && found->second == written.path;
    chain.push_back({number, found->second.filename().string(),
                     just_written ? written.c4 : c4_id_of_file(found->second)});
  }
}

// The generation whose text document writes, as the next one of the project folder.
WrittenGeneration write_next_document(const std::filesystem::path& project,
                                      const std::function<void(const TextSink& out)>& document,
                                      std::time_t start) {
  const std::filesystem::path folder = history_folder(project);
  // A folder that is already there is fine, and so is one another process makes at this moment.
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    fail_errno(errno, "cannot create", folder);
  }
  const std::vector<ChainEntry> chain_before = read_chain(project);
  const std::string name_of_project = project_folder_name(project);
  const std::map<unsigned, std::filesystem::path> taken = generation_files_on_disk(folder);
  // The disk counts as well as the chain, so the number of an unlisted generation is not used
  // again: a chain ending at 3 beside a file numbered 4 gives last = 4, and numbering goes on from
  // 5.
  const unsigned last = std::max(chain_before.empty() ? 0u : chain_before.back().sequence_number,
                                 taken.empty() ? 0u : taken.rbegin()->first);

  // The C4 ID is taken of the bytes on their way into the file.
  Hasher c4_of_text(HashFormat::c4);
  const FileContent text = [&](const std::function<void(std::string_view)>& write) {
    // Each piece is hashed and written in the same step, so the text is neither held whole in
    // memory nor read back for its C4 ID.
    document([&](std::string_view piece) {
      c4_of_text.update(piece);
      write(piece);
    });
  };
  WrittenGeneration written;
  try {
    written.path =
        write_new_file(folder, text, READ_ONLY, [&](std::size_t attempt) -> std::filesystem::path {
          return generation_file_name(last + 1 + static_cast<unsigned>(attempt), name_of_project,
                                      start);
        });
  } catch (const std::filesystem::filesystem_error& error) {
    // File errors become HistoryError, the one type callers are told to expect. A HistoryError
    // thrown while the text is being made, as by a spool that cannot be read back, is not caught
    // here and passes through as it is.
    throw HistoryError(error.what());
  }
  // Taken from the name that was really used, which may be past last + 1 when names were taken
  // meanwhile.
  written.sequence_number = sequence_number_of(written.path);
  written.c4 = c4_id(c4_of_text.digest());

  // Read again instead of reusing chain_before: another process may have replaced the chain while
  // the text was being written, and its entries would be lost.
  std::vector<ChainEntry> chain = read_chain(project);
  add_unlisted_generations(folder, chain, written);
  // Stopping at a gap can leave the new generation out: with a chain ending at 5 and files 7 and 8
  // on the disk, 8 being the new one, nothing is added and 5 < 8 fails. A last number above the
  // written one is fine, as later generations may have been published meanwhile.
  if (chain.empty() || chain.back().sequence_number < written.sequence_number) {
    throw HistoryError("generation " + written.path.string() +
                       " does not follow the chain without a gap; chain left unchanged");
  }
  try {
    write_file_replacing(chain_file(project), chain_xml(chain), CHAIN_PERMISSIONS);
  } catch (const std::filesystem::filesystem_error& error) {
    throw HistoryError(error.what());
  }
  return written;
}

}  // namespace

std::filesystem::path history_folder(const std::filesystem::path& project) {
  return project / HISTORY_FOLDER;
}

std::filesystem::path chain_file(const std::filesystem::path& project) {
  return history_folder(project) / CHAIN_FILE_NAME;
}

std::map<unsigned, std::filesystem::path> generation_files_on_disk(
    const std::filesystem::path& folder) {
  std::map<unsigned, std::filesystem::path> files;
  std::error_code ignored;
  // A folder that cannot be opened gives an empty map.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const unsigned number = sequence_number_of(entry.path());
    // Number 0 marks a name that is not a generation's, so a file numbered 0000 is left out too.
    // When two files share a number, emplace() keeps the one listed first.
    if (number > 0) files.emplace(number, entry.path());
  }
  return files;
}

std::filesystem::path generation_file(const std::filesystem::path& folder,
                                      const std::string& chain_name) {
  const std::filesystem::path literal = folder / chain_name;
  std::error_code ignored;
  if (std::filesystem::exists(literal, ignored)) return literal;
  try {
    // For example "A%25B" is looked up as "A%B". A text that is no valid percent form falls
    // through to the literal path, so a caller's error names what the chain says.
    const std::filesystem::path earlier = folder / percent_decoded(chain_name);
    if (std::filesystem::exists(earlier, ignored)) return earlier;
  } catch (const PathEncodingError&) {
  }
  return literal;
}

std::string generation_file_name(unsigned sequence_number, const std::string& project_name,
                                 std::time_t start) {
  std::string number = std::to_string(sequence_number);
  // 7 becomes "0007"; 12345 keeps its five digits.
  if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
  const std::string stamp = utc_file_stamp(start);
  // The name is text a chain can hold as it is (the percent form of a folder
  // name that is not). A project folder's name may take up to 255 bytes itself:
  // its part of the file name is cut (never inside a UTF-8 sequence) so the whole still fits
  // NAME_MAX.
  const std::size_t room = NAME_MAX - (number.size() + 1 + 1 + stamp.size() + 4);
  std::string name_part = readable_path(project_name);
  if (name_part.size() > room) {
    // name_part[cut] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx)
    // the cut moves back to the start of that character: with room 227 and a two-byte character at
    // 226 and 227, the cut lands on 226 and both bytes go.
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name_part[cut]) & 0xC0) == 0x80) --cut;
    name_part.resize(cut);
  }
  return number + "_" + name_part + "_" + stamp + ".mhl";
}

std::string project_folder_name(const std::filesystem::path& project) {
  std::error_code ignored;
  // Makes "." a real folder name. If the path cannot be resolved, the absolute path is used
  // without following links.
  std::filesystem::path absolute = std::filesystem::weakly_canonical(project, ignored);
  if (ignored) absolute = std::filesystem::absolute(project);
  // A path ending in '/' has an empty last part, so the name is taken from its parent path.
  if (!absolute.has_filename()) absolute = absolute.parent_path();
  return absolute.filename().string();
}

std::string read_whole_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail_errno(errno, "cannot open", file);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) fail_errno(errno, "cannot read", file);
  return bytes;
}

std::vector<ChainEntry> read_chain(const std::filesystem::path& project) {
  const std::filesystem::path file = chain_file(project);
  std::error_code missing;
  if (!std::filesystem::exists(file, missing)) return {};
  try {
    return read_chain_xml(read_whole_file(file));
  } catch (const ChainFormatError& error) {
    // The parser knows just the text, so the file's name is added here; errors of
    // read_whole_file() name it already.
    throw HistoryError("invalid chain " + file.string() + ": " + error.what());
  }
}

WrittenGeneration write_next_generation(const std::filesystem::path& project,
                                        const Generation& generation, std::time_t start) {
  return write_next_generation(project, generation, EachHashEntry(), start);
}

WrittenGeneration write_next_generation(const std::filesystem::path& project,
                                        const Generation& generation, const EachHashEntry& more,
                                        std::time_t start) {
  // Capturing by reference is enough, as the text is made before write_next_document() returns.
  return write_next_document(
      project, [&](const TextSink& out) { write_generation_xml(generation, more, out); }, start);
}

WrittenGeneration write_next_generation(const std::filesystem::path& project,
                                        const Generation& generation, bool has_entries,
                                        const EachEntryText& entries, std::time_t start) {
  return write_next_document(
      project,
      [&](const TextSink& out) { write_generation_xml(generation, has_entries, entries, out); },
      start);
}

}  // namespace sorvane::mhl
