#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fileops/file_ops.hpp"
#include "fileops/staging_journal.hpp"
#include "fileops/unique_fd.hpp"

namespace sorvane::detail {

// The file a job has in hand, noted in system/job.inhand before each new file
// the job makes for it gets its name in the project folder: the ingest file (path
// and state as copied), its category copy and, for a move across file systems,
// its backup copy (path, device and inode each). A job killed mid-file leaves the
// note behind; the next job reads it, under the job lock, before it scans, and
// takes back the copies of a file that is still in 00_INGEST, so that the file
// is filed once, by that job.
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
  // Opens (or creates) the note; the caller holds the job lock.
  explicit FileInHand(const std::filesystem::path& system_dir);
  // Clears the note: a job that ends has settled every file it had in hand.
  ~FileInHand();
  FileInHand(const FileInHand&) = delete;
  FileInHand& operator=(const FileInHand&) = delete;

  // Takes back what a killed job left of its file in hand and clears the note.
  // Returns the system-log line that says so, if anything was removed.
  std::optional<std::string> recover();

  // The observers to give the category copy and the move into the backup.
  BeforePublish note_copy();
  BeforePublish note_backup();

  static std::filesystem::path file_in(const std::filesystem::path& system_dir) {
    return system_dir / "job.inhand";
  }
  static std::filesystem::path staging_file_in(const std::filesystem::path& system_dir) {
    return system_dir / "job.staging";
  }

 private:
  void write();

  std::filesystem::path file_;
  std::filesystem::path working_dir_;
  UniqueFd fd_;
  Publishing copy_;
  std::optional<Publishing> backup_;
  FileState source_state_;
  StagingJournal staging_;
};

}  // namespace sorvane::detail
