/*
 * Finds the hash lists in a batch and ties their entries to the batch's files by index. The
 * constructor does all of it in a fixed order: read_lists() parses the lists, match_entries()
 * turns their entries into expectations sorted by file, and warn_unlisted() walks those to count
 * the files. Later lookups are binary searches that rest on the orders built here. When no list
 * could be read the counts stay zero, but the warnings are kept.
 */
#include "folders/sender_lists.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/environment.hpp"
#include "folders/percent_log_text.hpp"
#include "folders/safe_log_text.hpp"

namespace sorvane::detail {
namespace {

// Strips repeated prefixes too: "././A001.mov" becomes "A001.mov".
std::string_view without_dot_slash(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  return name;
}

std::string_view base_name(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The list's distinct algorithm names in order of first use, joined by commas: entries hashed with
// X, Y, X give "X,Y".
std::string hashes_of(const mhl::SenderList& list) {
  std::vector<std::string_view> names;
  for (const mhl::ListEntry& entry : list.entries) {
    const std::string_view name = mhl::algorithm_name(entry.algorithm);
    if (std::ranges::find(names, name) == names.end()) names.push_back(name);
  }
  std::string text;
  for (const std::string_view name : names) {
    if (!text.empty()) text += ',';
    text += name;
  }
  return text;
}

// Base names that two or more different folder-part entries of one list share.
std::vector<std::string_view> shared_base_names(const mhl::SenderList& list) {
  // Maps a base name to the first full name seen with it. "CARD1/A.mov" and "CARD2/A.mov" share
  // "A.mov", while "CARD1/A.mov" listed twice does not count as shared. The views point into the
  // list's entries, so the list must outlive the result.
  std::unordered_map<std::string_view, std::string_view> first_of;
  std::vector<std::string_view> shared;
  for (const mhl::ListEntry& entry : list.entries) {
    const std::string_view name = without_dot_slash(entry.name);
    if (name.find('/') == std::string_view::npos) continue;
    const auto [at, added] = first_of.emplace(base_name(name), name);
    if (!added && at->second != name && std::ranges::find(shared, at->first) == shared.end()) {
      shared.push_back(at->first);
    }
  }
  return shared;
}

}  // namespace

SenderLists::SenderLists(const FileList& files) {
  read_lists(files);
  if (!any()) return;
  counts_.lists = lists_.size();
  warn_unlisted(files);
}

void SenderLists::read_lists(const FileList& files) {
  std::vector<mhl::SenderList> read;
  for (std::size_t index = 0; index < files.size(); ++index) {
    const std::string_view name = files.name(index);
    if (!mhl::is_sender_list_name(name)) continue;
    try {
      read.push_back(mhl::read_sender_list(files[index]));
    } catch (const mhl::SenderListError& error) {
      lines_.push_back({"WARNING", "SENDER_LIST_UNREADABLE file=" + safe_log_text(name) +
                                       " reason=" + percent_log_text(error.what())});
      // A list that failed enters neither read nor lists_, which keeps the two in step:
      // match_entries() takes read[i] to be lists_[i].
      continue;
    }
    // Added in rising batch index, the order is_list() and warn_unlisted() need.
    lists_.push_back({index, std::string(name), read.back().format, read.back().entries.size()});
    lines_.push_back({"INFO", "SENDER_LIST file=" + safe_log_text(name) + " format=" +
                                  std::string(mhl::list_format_name(read.back().format)) +
                                  " hash=" + hashes_of(read.back()) +
                                  " entries=" + std::to_string(read.back().entries.size())});
  }
  if (!read.empty()) match_entries(files, std::move(read));
}

void SenderLists::match_entries(const FileList& files, std::vector<mhl::SenderList> read) {
  std::unordered_map<std::string_view, std::size_t> index_of;
  index_of.reserve(files.size());
  for (std::size_t index = 0; index < files.size(); ++index)
    index_of.emplace(files.name(index), index);
  for (std::size_t list = 0; list < read.size(); ++list) {
    const std::string list_name = safe_log_text(lists_[list].name);
    const std::vector<std::string_view> shared = shared_base_names(read[list]);
    for (mhl::ListEntry& entry : read[list].entries) {
      const std::string_view name = without_dot_slash(entry.name);
      const bool in_folder = name.find('/') != std::string_view::npos;
      // Only names with a folder part can be ambiguous; a plain "A.mov" in the same list still
      // names the batch's file.
      if (in_folder && std::ranges::find(shared, base_name(name)) != shared.end()) {
        lines_.push_back({"WARNING", "SENDER_ENTRY_AMBIGUOUS list=" + list_name +
                                         " name=" + percent_log_text(entry.name)});
        continue;
      }
      const auto found = index_of.find(base_name(name));
      if (found == index_of.end()) {
        // Counted per entry, so a name missing from the batch adds one for each entry that gives
        // it.
        ++counts_.missing;
        lines_.push_back({"WARNING", "SENDER_FILE_MISSING list=" + list_name +
                                         " name=" + percent_log_text(entry.name)});
        continue;
      }
      // Moving the entry leaves shared intact: its views point into names with a folder part and a
      // shared base name, and those entries were skipped above.
      expected_.push_back({found->second, list, std::move(entry)});
    }
  }
  // Stable, so a file's expectations stay in list order and then entry order, which decides the
  // entry a verdict reports.
  std::ranges::stable_sort(expected_, {}, &SenderExpectation::file);
}

// Walks files, expectations and lists side by side, all in rising index. With A.mov, B.mov and a
// list naming only A.mov, files becomes 2 and unlisted 1; the list itself is counted only if a
// list names it.
void SenderLists::warn_unlisted(const FileList& files) {
  auto next = expected_.begin();
  auto list = lists_.begin();
  for (std::size_t index = 0; index < files.size(); ++index) {
    const bool listed = next != expected_.end() && next->file == index;
    while (next != expected_.end() && next->file == index) ++next;
    const bool is_list = list != lists_.end() && list->index == index;
    if (is_list) ++list;
    if (listed) {
      ++counts_.files;
    } else if (!is_list) {
      ++counts_.files;
      ++counts_.unlisted;
      lines_.push_back(
          {"WARNING", "SENDER_FILE_UNLISTED file=" + safe_log_text(files.name(index))});
    }
  }
}

bool SenderLists::is_list(std::size_t index) const {
  return std::ranges::binary_search(lists_, index, {}, &FoundList::index);
}

// With expectations for files 0, 2, 2, 5, index 2 gives the middle two and index 3 an empty span.
// The span points into expected_, so it must not outlive this object.
std::span<const SenderExpectation> SenderLists::expected_of(std::size_t index) const {
  const auto first = std::partition_point(
      expected_.begin(), expected_.end(),
      [index](const SenderExpectation& expected) { return expected.file < index; });
  const auto last = std::partition_point(
      first, expected_.end(),
      [index](const SenderExpectation& expected) { return expected.file == index; });
  return {first, last};
}

bool sender_lists_from_environment() {
  const std::optional<std::string> value = get_environment("KELM_SENDER_LISTS");
  // The comparison is exact: "OFF" still reads the lists.
  return !(value && *value == "off");
}

}  // namespace sorvane::detail
