#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fileops/file_ops.hpp"
#include "fileops/staging_journal.hpp"
#include "fileops/unique_fd.hpp"

namespace sorvane::detail {

// The files a job has in hand, noted in system/job.inhand before each new file
// the job makes for one of them gets its name: the ingest file (path and state
// as copied), its category copy on each destination and, for a move across file
// systems, its backup copy (path, device and inode each). A job killed mid-file
// leaves the note behind; the next job reads it, under the job lock, before it
// scans, and takes back the copies of each file that is still in 00_INGEST, so
// that every file is filed once, by that job.
//
// A job names the copies of a few files while the originals of the files before
// them move into the backup, so the note has PLACES places, one record each: a
// file is noted in place index % PLACES, and at most PLACES files are in hand at
// once. A record in a place outlives its file; the next job finds such a file
// settled (no longer in 00_INGEST as it was copied) and takes nothing back.
//
// Beside it, system/job.staging is the staging journal of the job (see
// StagingJournal): the temporaries and name reservations that file systems
// without unnamed files or atomic no-replace renames need; recover() takes back
// those a killed job left too.
//
// The note is written without a flush: it only has to outlive the process (a
// kill leaves the page cache to the kernel), and the category copy it guards is
// not flushed either. After a power cut neither is certain.
class FileInHand {
 public:
  static constexpr std::size_t PLACES = 32;

  // Opens (or creates) the note; the caller holds the job lock.
  explicit FileInHand(const std::filesystem::path& system_dir);
  // Clears the note: a job that ends has settled every file it had in hand,
  // unless keep_note() said otherwise.
  ~FileInHand();
  FileInHand(const FileInHand&) = delete;
  FileInHand& operator=(const FileInHand&) = delete;

  // Takes back what a killed job left of its files in hand and clears the note.
  // Returns the system-log lines that say so: one for each file something of
  // which was removed.
  std::vector<std::string> recover();

  // The observers to give the category copy on each destination (in their order,
  // the first one first) and the move into the backup of the file in place
  // (index % PLACES). One thread at a time notes in a place.
  BeforePublish note_copy(std::size_t place, std::size_t destination);
  BeforePublish note_backup(std::size_t place);

  // Leaves the note as it is at the end: a copy the job could not take back is
  // for the next job to find.
  void keep_note() noexcept { keep_ = true; }

  static std::filesystem::path file_in(const std::filesystem::path& system_dir) {
    return system_dir / "job.inhand";
  }
  static std::filesystem::path staging_file_in(const std::filesystem::path& system_dir) {
    return system_dir / "job.staging";
  }

 private:
  struct Place {
    std::vector<Publishing> copies;  // by destination
    std::optional<Publishing> backup;
    FileState source_state;
  };

  void write(std::size_t place);

  std::filesystem::path file_;
  std::filesystem::path working_dir_;
  UniqueFd fd_;
  bool flush_each_record_ = false;  // on a FUSE drive: see held_by_driver
  std::array<Place, PLACES> places_;
  std::atomic<bool> keep_{false};
  StagingJournal staging_;
};

}  // namespace sorvane::detail
