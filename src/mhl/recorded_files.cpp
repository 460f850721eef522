/*
 * Loads the generations of a project's history and reduces their entries to the latest good record
 * of each path. check_history() names the files, from the chain or else from the folder, and
 * load_generations() reads a few of them in the background while handing them over strictly in
 * order. What goes wrong with a single generation is noted in the HistoryCheck and the next one is
 * still taken. The functions that pick the latest entries work on generations already in memory
 * and rely on getting them oldest first.
 */
#include "mhl/recorded_files.hpp"

#include <algorithm>
#include <deque>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "mhl/generation_file.hpp"
#include "mhl/history.hpp"

namespace sorvane::mhl {
namespace {

// A generation file to take in the history's order, read on a thread of its own
// (no file there: none).
using GenerationReading = std::future<std::unique_ptr<GenerationFile>>;

std::unique_ptr<GenerationFile> read_generation_file(const std::filesystem::path& file) {
  std::error_code missing;
  // With an error code this call returns false instead of throwing, so a file whose status cannot
  // be read counts as missing too.
  if (!std::filesystem::exists(file, missing)) return nullptr;
  return std::make_unique<GenerationFile>(file);
}

// On a thread of its own, or when none can be started, when it is taken.
GenerationReading start_reading_generation(const std::filesystem::path& file) {
  // Either way, an exception thrown by the reading is kept in the future and comes out of get(),
  // where load_generation() turns it into a line of the check.
  try {
    return std::async(std::launch::async, read_generation_file, file);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, read_generation_file, file);
  }
}

// A history of many generations is mostly the reading of their files: a few are
// read at once, while the one before them is handed over.
constexpr std::size_t GENERATIONS_READ_AHEAD = 2;

// Takes one generation file; a problem goes into the check instead of escaping.
void load_generation(const std::filesystem::path& file, GenerationReading reading,
                     const std::string* expected_c4, HistoryCheck& check,
                     const EachGeneration& each) {
  const std::string name = file.filename().string();
  try {
    const std::unique_ptr<GenerationFile> read = reading.get();
    if (!read) {
      check.missing_generations.push_back(name);
      return;
    }
    GenerationFile& generation = *read;
    // Compared before anything is handed over: a generation whose bytes differ from the chain adds
    // neither itself nor its entries.
    if (expected_c4 != nullptr && generation.c4() != *expected_c4) {
      check.c4_mismatches.push_back(name);
      return;
    }
    // Added before the callback runs, as the callback gets a reference to the element inside the
    // check and may fill it.
    check.generations.push_back(generation.generation());
    try {
      each(check.generations.back(),
           [&generation](const auto& each_entry) { generation.each_entry(each_entry); });
    } catch (...) {
      // A failure among the entries takes the half-read generation out again, and the outer
      // handler then lists it as unreadable. Entries the callback has already stored elsewhere are
      // not undone.
      check.generations.pop_back();
      throw;
    }
  } catch (const std::exception& error) {
    check.unreadable.push_back(name + ": " + error.what());
  }
}

// A generation the history names: its file and the C4 ID the chain gives it (none:
// not checked), or why it is not read at all.
struct NamedGeneration {
  std::filesystem::path file;
  // Points into the chain that check_history() holds, which must stay unchanged until
  // load_generations() returns.
  const std::string* expected_c4 = nullptr;
  std::string refused;
};

// Takes the generations in their order, reading the next few files ahead.
void load_generations(const std::vector<NamedGeneration>& named, HistoryCheck& check,
                      const EachGeneration& each) {
  std::deque<GenerationReading> ahead;
  std::size_t started = 0;
  const auto start_reading = [&] {
    // Up to three readings are queued: the one about to be taken and two behind it. Of five
    // generations the first turn starts 0, 1 and 2; once 0 is taken, the next turn starts 3.
    for (; started < named.size() && ahead.size() <= GENERATIONS_READ_AHEAD; ++started) {
      // Refused generations get no reading, and the loop below skips them as well, so the front of
      // the queue belongs to the generation whose turn it is.
      if (!named[started].refused.empty()) continue;
      ahead.push_back(start_reading_generation(named[started].file));
    }
  };
  for (const NamedGeneration& generation : named) {
    if (!generation.refused.empty()) {
      check.unreadable.push_back(generation.refused);
      continue;
    }
    start_reading();
    GenerationReading reading = std::move(ahead.front());
    ahead.pop_front();
    load_generation(generation.file, std::move(reading), generation.expected_c4, check, each);
  }
}

}  // namespace

// A project without a history folder or a chain counts as having problems, even when each
// generation found on the disk was read.
bool HistoryCheck::has_problems() const {
  return !has_history_folder || !has_chain || !chain_problem.empty() ||
         !missing_generations.empty() || !c4_mismatches.empty() || !unreadable.empty();
}

bool is_safe_relative_path(const std::filesystem::path& path) {
  return is_safe_relative_text(path.native());
}

bool is_safe_relative_text(std::string_view path) {
  if (path.empty() || path.starts_with('/') || path.ends_with('/')) return false;
  // For "a/b" the names end at 1 and 3, and start then becomes 4, past the size of 3, which ends
  // the loop. In "a//b" the second name is empty and the path is refused.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    start = end + 1;
  }
  return true;
}

HistoryCheck check_history(const std::filesystem::path& project) {
  // The generation passed in is the one stored in the check, so the entries pushed here are what
  // the caller finds in check.generations.
  return check_history(project, [](Generation& generation, const EachHashEntry& entries) {
    entries([&generation](const HashEntry& entry) { generation.hashes.push_back(entry); });
  });
}

HistoryCheck check_history(const std::filesystem::path& project, const EachGeneration& each) {
  HistoryCheck check;
  const std::filesystem::path folder = history_folder(project);
  std::error_code ignored;
  check.has_history_folder = std::filesystem::is_directory(folder, ignored);
  if (!check.has_history_folder) return check;
  check.has_chain = std::filesystem::exists(chain_file(project), ignored);
  std::vector<NamedGeneration> named;
  if (!check.has_chain) {
    for (const auto& [number, file] : generation_files_on_disk(folder)) {
      named.push_back({file, nullptr, {}});
    }
    load_generations(named, check, each);
    return check;
  }
  std::vector<ChainEntry> chain;
  try {
    chain = read_chain(project);
  } catch (const HistoryError& error) {
    // A chain that cannot be read ends the check: no generation is loaded, not even those on the
    // disk.
    check.chain_problem = error.what();
    return check;
  }
  for (const ChainEntry& entry : chain) {
    // Such a name could lead out of the history folder, so no path is built from it. It stays in
    // the list with its reason, to be reported in its turn.
    if (entry.file_name.find('/') != std::string::npos || entry.file_name == "..") {
      named.push_back({{}, nullptr, entry.file_name + ": not a file name inside ascmhl/"});
      continue;
    }
    named.push_back({generation_file(folder, entry.file_name), &entry.c4, {}});
  }
  load_generations(named, check, each);
  return check;
}

bool is_good(const HashValue& value) { return value.action != HashAction::failed; }

std::vector<LatestRecord> latest_good_entries(std::span<const Generation* const> generations) {
  // The keys are views of the path texts inside the generations, so nothing is copied and the
  // generations must stay in place meanwhile. The value is the path's position in latest.
  std::unordered_map<std::string_view, std::size_t> index;
  std::vector<LatestRecord> latest;
  for (const Generation* generation : generations) {
    for (const HashEntry& entry : generation->hashes) {
      const auto [found, added] = index.try_emplace(entry.path.native(), latest.size());
      if (added) latest.push_back({&entry.path, nullptr});
      // A later entry with failed hashes only leaves the earlier one standing: good in generation
      // 1 and failed in 2 yields the entry of generation 1.
      if (std::ranges::any_of(entry.hashes, is_good)) latest[found->second].entry = &entry;
    }
  }
  return latest;
}

std::vector<RecordedFile> recorded_files(const std::vector<Generation>& generations) {
  std::vector<const Generation*> all;
  all.reserve(generations.size());
  for (const Generation& generation : generations) all.push_back(&generation);
  std::vector<RecordedFile> list;
  for (const LatestRecord& record : latest_good_entries(all)) {
    RecordedFile& file = list.emplace_back();
    file.path = *record.path;
    if (record.entry == nullptr) continue;
    file.size = record.entry->size;
    std::ranges::copy_if(record.entry->hashes, std::back_inserter(file.hashes), is_good);
  }
  std::ranges::sort(list, {}, &RecordedFile::path);
  return list;
}

}  // namespace sorvane::mhl
