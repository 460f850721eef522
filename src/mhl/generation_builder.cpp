/*
 * Collects the files of one operation and writes them as the project's next generation. add_file()
 * puts each entry into a spool, as an entry or as text, while the rest of the generation stays in
 * memory. Folder hashes are either handed over with set_folder_hashes() or requested with
 * include_root_hash(), in which case write_generation() works them out from the disk, the history
 * and the spooled entries before it writes. write_generation() takes the builder by value, so it
 * is used up by the call.
 */
#include "mhl/generation_builder.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <utility>

#include "mhl/date_time.hpp"
#include "mhl/directory_hash.hpp"
#include "mhl/hash_text.hpp"
#include "mhl/ignore_patterns.hpp"
#include "mhl/path_encoding.hpp"
#include "mhl/recorded_digest_index.hpp"
#include "mhl/recorded_files.hpp"

namespace sorvane::mhl {
namespace {

// The latest good digest in format of each file the history records once the
// builder's generation is added.
RecordedDigestIndex recorded_digests(const std::filesystem::path& project,
                                     const HashEntrySpool& entries, HashFormat format) {
  RecordedDigestIndex index(format);
  // The history goes in before the builder's own entries, so that the newest digests are added
  // last. Inside this lambda, entries means those of a past generation, not the spool.
  check_history(project, [&index](Generation&, const EachHashEntry& entries) {
    entries([&index](const HashEntry& entry) { index.add(entry); });
  });
  index.reserve(entries.size(), entries.path_bytes());
  entries.each_entry([&](const HashEntry& entry) { index.add(entry); });
  // Comes after the last add() and before the caller's first find().
  index.finish();
  return index;
}

// The folder hashes of the project folder as it is on the disk, its files taken
// with the digests the history holds for them once the builder's generation is
// added; nullopt when a file on the disk is recorded without a digest in format,
// or a folder cannot be read (the generation is then written without folder
// hashes).
std::optional<std::map<std::filesystem::path, DirectoryHashes>> folder_hashes_after(
    const std::filesystem::path& project, const HashEntrySpool& entries, HashFormat format) {
  const RecordedDigestIndex recorded = recorded_digests(project, entries, format);
  bool complete = true;
  const DigestOfFile digest_of =
      [&](const std::filesystem::path& relative) -> std::optional<Digest> {
    RecordedDigestIndex::Found found = recorded.find(relative);
    if (found.recorded == RecordedDigestIndex::Recorded::with_digest) return found.digest;
    // One such file makes the folder hashes unusable, but the walk goes on and its result is
    // dropped at the end. Other files without a digest leave complete as it is.
    if (found.recorded == RecordedDigestIndex::Recorded::without_this_format) complete = false;
    return std::nullopt;
  };
  try {
    auto hashes = folder_hashes_on_disk(project, format, digest_of);
    // Can be tested only after the walk, as digest_of clears it on the way.
    if (complete) return hashes;
  } catch (const std::filesystem::filesystem_error&) {
  }
  return std::nullopt;
}

}  // namespace

std::string host_name() {
  // The array starts as zeros and gethostname() is offered one byte less, so a name cut at 255
  // bytes still ends in a zero.
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return "unknown";
  return name.data();
}

GenerationBuilder::GenerationBuilder(Process process, std::string tool_version, std::time_t start,
                                     std::filesystem::path spool_folder, Keeping keeping)
    : entries_(spool_folder), start_(start) {
  // The spool folder can be moved from here because entries_ was given it without a move. With
  // Keeping::text, entries_ stays empty.
  if (keeping == Keeping::text) text_.emplace(std::move(spool_folder));
  generation_.creator.creation_date = xs_date_time(start);
  generation_.creator.hostname = readable_path(host_name());
  generation_.creator.tool_version = std::move(tool_version);
  generation_.process.process = process;
  generation_.process.ignore_patterns.assign(IGNORE_PATTERNS.begin(), IGNORE_PATTERNS.end());
}

void GenerationBuilder::include_root_hash(HashFormat format) {
  // recorded_digests() has to go through the entries again, which the text spool does not give
  // back.
  if (text_) throw std::logic_error("a root hash of the history needs the entries themselves");
  root_hash_format_ = format;
}

void GenerationBuilder::set_source_folder(const std::filesystem::path& source) {
  generation_.creator.comment = "source: " + readable_path(source);
}

const std::string& GenerationBuilder::DateText::of(std::time_t when) {
  // The test for empty text matters for a first request at time 0, which equals the initial time
  // and would otherwise return no date. The reference returned shows a new date once another time
  // is asked for.
  if (text.empty() || when != time) {
    time = when;
    text = xs_date_time(when);
  }
  return text;
}

void GenerationBuilder::add_file(const std::filesystem::path& relative, std::uint64_t size,
                                 std::time_t modification_time, HashFormat format,
                                 const Digest& digest, HashAction action) {
  // entry_ is reused, so each of its fields must be set here, or a value of the previous file
  // would be recorded for this one.
  entry_.path = relative;
  entry_.size = size;
  entry_.last_modification_date = modification_date_.of(modification_time);
  entry_.hashes.assign(
      1, {format, hash_text(format, digest), action, hash_date_.of(std::time(nullptr))});
  if (text_) {
    text_->add(entry_);
  } else {
    entries_.add(entry_);
  }
}

void GenerationBuilder::set_folder_hashes(
    HashFormat format, const std::map<std::filesystem::path, DirectoryHashes>& folders) {
  const std::string date = xs_date_time(std::time(nullptr));
  const auto folder_hash = [&](const DirectoryHashes& hashes) {
    return FolderHash{format, hash_text(format, hashes.content),
                      hash_text(format, hashes.structure), date};
  };
  // Clears the result of an earlier call, so a map without the root leaves no old root hash
  // behind.
  generation_.process.root_hash.reset();
  generation_.directories.clear();
  for (const auto& [path, hashes] : folders) {
    if (path.empty()) {
      generation_.process.root_hash = folder_hash(hashes);
    } else {
      generation_.directories.push_back({path, folder_hash(hashes)});
    }
  }
  // Withdraws an earlier include_root_hash(), whose result would replace these hashes when the
  // generation is written.
  root_hash_format_.reset();
}

WrittenGeneration write_generation(const std::filesystem::path& project,
                                   GenerationBuilder builder) {
  if (const auto format = builder.root_hash_format()) {
    // Without a result the generation is still written, with whatever folder hashes the builder
    // already holds.
    if (const auto folders = folder_hashes_after(project, builder.entries_, *format)) {
      builder.set_folder_hashes(*format, *folders);
    }
  }
  if (builder.text_) {
    const HashEntryTextSpool& text = *builder.text_;
    // The lambda refers to the builder's spool, which lives until this function returns.
    return write_next_generation(
        project, builder.generation_, text.size() > 0,
        [&text](const TextSink& out) { text.each_piece(out); }, builder.start());
  }
  const EachHashEntry entries = [&builder](const auto& each) { builder.entries_.each_entry(each); };
  return write_next_generation(project, builder.generation_, entries, builder.start());
}

}  // namespace sorvane::mhl
