#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "folders/file_list.hpp"
#include "folders/sender_list_counts.hpp"
#include "mhl/sender_list.hpp"

namespace sorvane::detail {

// A hash list the batch brought, read before its first copy.
struct FoundList {
  std::size_t index = 0;  // in the batch
  std::string name;
  mhl::ListFormat format = mhl::ListFormat::lines;
  std::size_t entries = 0;
};

// One entry of one list, naming a file of the batch.
struct SenderExpectation {
  std::size_t file = 0;  // in the batch
  std::size_t list = 0;  // in SenderLists::lists()
  mhl::ListEntry entry;
};

// A line the job logs before its first file, at its level.
struct SenderListLine {
  std::string_view level;
  std::string message;
};

// The hash lists among a batch's files (by name, then by content) and what they
// expect of its other files. A name is taken relative to 00_INGEST ("./" and
// all); one with a folder part ("CARD1/A001.mov") names the batch's file of
// that base name, unless another entry of its list with a folder part has the
// same base name: the batch is flat, so the two cannot be told apart, and
// neither is used. A list that cannot be read is no list: one warning says why.
class SenderLists {
 public:
  explicit SenderLists(const FileList& files);

  bool any() const { return !lists_.empty(); }
  const std::vector<FoundList>& lists() const { return lists_; }
  // The lines naming each list, and the warnings: lists not read, entries not
  // used, names missing from the batch and files no list names.
  const std::vector<SenderListLine>& start_lines() const { return lines_; }

  bool is_list(std::size_t index) const;

  // What the batch's file at index is held to (nothing for most files).
  std::span<const SenderExpectation> expected_of(std::size_t index) const;

  // Counted on the thread that finishes the files, read once they are finished.
  void count_verdict(bool matched) { ++(matched ? counts_.matched : counts_.mismatched); }
  const SenderListCounts& counts() const { return counts_; }

 private:
  void read_lists(const FileList& files);
  void match_entries(const FileList& files, std::vector<mhl::SenderList> read);
  void warn_unlisted(const FileList& files);

  std::vector<FoundList> lists_;
  std::vector<SenderExpectation> expected_;  // by file, then list
  std::vector<SenderListLine> lines_;
  SenderListCounts counts_;
};

// Whether the job reads the batch's lists: KELM_SENDER_LISTS=off files them as
// plain files; unset, empty or any other value reads them.
bool sender_lists_from_environment();

}  // namespace sorvane::detail
