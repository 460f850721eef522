#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "fileops/unique_fd.hpp"

namespace sorvane {

// The files a job makes under names of their own before they are complete: the
// hidden temporaries of file systems without unnamed files (O_TMPFILE), and the
// empty reservations of final names on file systems that can neither rename
// without replacing nor link. A process killed meanwhile leaves them behind; the
// journal lets the next job take them back.
//
// While a journal exists, every file operation of the process notes in it: a
// temporary by its path before it is created (its name is random and ours), a
// reservation by its path and identity right after it is made (a final name
// may well be taken by a file of someone else's, so only the file made is ever
// taken back). Notes are appended without a flush: like the file they guard,
// they only have to outlive the process.
class StagingJournal {
 public:
  // Opens (or creates) the journal file; from now on the file operations note
  // in it. One journal at a time per process; the caller holds the job lock.
  explicit StagingJournal(const std::filesystem::path& file);
  // Stops the noting, takes back what is left, and empties the file: a job
  // that ends has published or removed everything it made, unless a drive went
  // away under it; the file is kept while anything it names is out of reach.
  ~StagingJournal();
  StagingJournal(const StagingJournal&) = delete;
  StagingJournal& operator=(const StagingJournal&) = delete;

  // Removes what a killed process noted and left: each temporary still there
  // (a regular file), each reservation whose name still holds the empty file
  // made. Empties the journal, unless what it names may lie on a drive that is
  // not there now, and returns the paths removed.
  std::vector<std::filesystem::path> take_back();

  void note_temporary(const std::filesystem::path& path);
  void note_reserving(const std::filesystem::path& path);
  void note_reservation(const std::filesystem::path& path, const struct stat& made);

 private:
  enum class Reach { all_reached, some_out_of_reach };
  // The removals of take_back(), the file left as it is; the caller holds mutex_.
  Reach take_back_noted(std::vector<std::filesystem::path>& removed);
  void append(const std::string& entry);

  std::filesystem::path file_;
  detail::UniqueFd fd_;
  bool flush_each_entry_ = false;  // on a FUSE drive: see detail::held_by_driver
  std::mutex mutex_;
};

namespace detail {

// Note in the journal of this process, if there is one (see StagingJournal).
void journal_temporary(const std::filesystem::path& path);
void journal_reserving(const std::filesystem::path& path);
void journal_reservation(const std::filesystem::path& path, const struct stat& made);

}  // namespace detail
}  // namespace sorvane
