#include "mhl/generation_builder.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "mhl/date_time.hpp"
#include "mhl/directory_hash.hpp"
#include "mhl/hash_text.hpp"
#include "mhl/ignore_patterns.hpp"
#include "mhl/path_encoding.hpp"
#include "mhl/recorded_files.hpp"

namespace sorvane::mhl {
namespace {

// The latest good digest in format of each file the history records once
// generation is added; files recorded without one in that format are listed apart.
struct RecordedDigests {
  std::unordered_map<std::string, Digest> digests;
  std::unordered_set<std::string> without_format;
};

RecordedDigests recorded_digests(const std::filesystem::path& project, const Generation& generation,
                                 HashFormat format) {
  const HistoryCheck history = check_history(project);
  std::vector<const Generation*> generations;
  generations.reserve(history.generations.size() + 1);
  for (const Generation& earlier : history.generations) generations.push_back(&earlier);
  generations.push_back(&generation);
  RecordedDigests recorded;
  for (const LatestRecord& record : latest_good_entries(generations)) {
    if (record.entry == nullptr) continue;
    const auto value = std::ranges::find_if(record.entry->hashes, [&](const HashValue& hash) {
      return hash.format == format && is_good(hash);
    });
    const auto digest =
        value == record.entry->hashes.end() ? std::nullopt : digest_of_text(format, value->value);
    if (digest) {
      recorded.digests.emplace(record.path->native(), *digest);
    } else {
      recorded.without_format.insert(record.path->native());
    }
  }
  return recorded;
}

// The folder hashes of the project folder as it is on the disk, its files taken
// with the digests the history holds for them once generation is added; nullopt
// when a file on the disk is recorded without a digest in format, or a folder
// cannot be read (the generation is then written without folder hashes).
std::optional<std::map<std::filesystem::path, DirectoryHashes>> folder_hashes_after(
    const std::filesystem::path& project, const Generation& generation, HashFormat format) {
  const RecordedDigests recorded = recorded_digests(project, generation, format);
  bool complete = true;
  const DigestOfFile digest_of = [&](const std::filesystem::path& relative) -> const Digest* {
    const auto found = recorded.digests.find(relative.native());
    if (found != recorded.digests.end()) return &found->second;
    if (recorded.without_format.contains(relative.native())) complete = false;
    return nullptr;
  };
  try {
    auto hashes = folder_hashes_on_disk(project, format, digest_of);
    if (complete) return hashes;
  } catch (const std::filesystem::filesystem_error&) {
  }
  return std::nullopt;
}

}  // namespace

std::string host_name() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return "unknown";
  return name.data();
}

GenerationBuilder::GenerationBuilder(Process process, std::string tool_version, std::time_t start)
    : start_(start) {
  generation_.creator.creation_date = xs_date_time(start);
  generation_.creator.hostname = readable_path(host_name());
  generation_.creator.tool_version = std::move(tool_version);
  generation_.process.process = process;
  generation_.process.ignore_patterns.assign(IGNORE_PATTERNS.begin(), IGNORE_PATTERNS.end());
}

void GenerationBuilder::set_source_folder(const std::filesystem::path& source) {
  generation_.creator.comment = "source: " + readable_path(source);
}

const std::string& GenerationBuilder::DateText::of(std::time_t when) {
  if (text.empty() || when != time) {
    time = when;
    text = xs_date_time(when);
  }
  return text;
}

void GenerationBuilder::add_file(const std::filesystem::path& relative, std::uint64_t size,
                                 std::time_t modification_time, HashFormat format,
                                 const Digest& digest, HashAction action) {
  HashEntry entry;
  entry.path = relative;
  entry.size = size;
  entry.last_modification_date = modification_date_.of(modification_time);
  entry.hashes.push_back(
      {format, hash_text(format, digest), action, hash_date_.of(std::time(nullptr))});
  generation_.hashes.push_back(std::move(entry));
}

void GenerationBuilder::set_folder_hashes(
    HashFormat format, const std::map<std::filesystem::path, DirectoryHashes>& folders) {
  const std::string date = xs_date_time(std::time(nullptr));
  const auto folder_hash = [&](const DirectoryHashes& hashes) {
    return FolderHash{format, hash_text(format, hashes.content),
                      hash_text(format, hashes.structure), date};
  };
  generation_.process.root_hash.reset();
  generation_.directories.clear();
  for (const auto& [path, hashes] : folders) {
    if (path.empty()) {
      generation_.process.root_hash = folder_hash(hashes);
    } else {
      generation_.directories.push_back({path, folder_hash(hashes)});
    }
  }
  root_hash_format_.reset();
}

WrittenGeneration write_generation(const std::filesystem::path& project,
                                   GenerationBuilder builder) {
  if (const auto format = builder.root_hash_format()) {
    if (const auto folders = folder_hashes_after(project, builder.generation_, *format)) {
      builder.set_folder_hashes(*format, *folders);
    }
  }
  return write_next_generation(project, builder.generation_, builder.start());
}

}  // namespace sorvane::mhl
