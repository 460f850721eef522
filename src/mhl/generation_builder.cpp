#include "mhl/generation_builder.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>

#include "mhl/date_time.hpp"
#include "mhl/directory_hash.hpp"
#include "mhl/ignore_patterns.hpp"
#include "mhl/path_encoding.hpp"
#include "mhl/recorded_files.hpp"

namespace sorvane::mhl {
namespace {

// The root hash of the folder as the history records it once generation is added;
// nullopt when some file has no good hash in that format.
std::optional<RootHash> root_hash_after(const std::filesystem::path& project,
                                        const Generation& generation, HashFormat format) {
  const HistoryCheck history = check_history(project);
  std::vector<const Generation*> generations;
  generations.reserve(history.generations.size() + 1);
  for (const Generation& earlier : history.generations) generations.push_back(&earlier);
  generations.push_back(&generation);
  std::vector<TreeFile> files;
  for (const LatestRecord& record : latest_good_entries(generations)) {
    if (record.entry == nullptr) return std::nullopt;
    const auto value = std::ranges::find_if(record.entry->hashes, [&](const HashValue& hash) {
      return hash.format == format && is_good(hash);
    });
    if (value == record.entry->hashes.end()) return std::nullopt;
    const auto digest = Digest::from_hex(value->hex);
    if (!digest) return std::nullopt;
    files.push_back({record.path->native(), *digest});
  }
  const DirectoryHashes root = tree_hashes(format, files).at("");
  return RootHash{format, root.content.hex(), root.structure.hex(),
                  xs_date_time(std::time(nullptr))};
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
  generation_.creator.hostname = encode_path(host_name());
  generation_.creator.tool_version = std::move(tool_version);
  generation_.process.process = process;
  generation_.process.ignore_patterns.assign(IGNORE_PATTERNS.begin(), IGNORE_PATTERNS.end());
}

void GenerationBuilder::set_source_folder(const std::filesystem::path& source) {
  generation_.creator.comment = "source: " + encode_path(source);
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
  entry.hashes.push_back({format, digest.hex(), action, hash_date_.of(std::time(nullptr))});
  generation_.hashes.push_back(std::move(entry));
}

WrittenGeneration write_generation(const std::filesystem::path& project,
                                   GenerationBuilder builder) {
  if (const auto format = builder.root_hash_format()) {
    builder.generation_.process.root_hash = root_hash_after(project, builder.generation_, *format);
  }
  return write_next_generation(project, builder.generation_, builder.start());
}

}  // namespace sorvane::mhl
