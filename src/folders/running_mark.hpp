#pragma once

#include <filesystem>
#include <optional>

#include "mhl/hash_format.hpp"

namespace sorvane::detail {

// What the next job needs to know of a job that files a batch, should it be cut
// short: the project folder it files into, the ingest folder it files from, and
// the hash of its history (none for unchecked copies). The mark keeps the
// project folder's name only: a drive checked and mounted again after a cut
// may come back at another mount point, and the folders are then the next
// job's own.
struct RunningJob {
  std::filesystem::path project_root;
  std::filesystem::path ingest_dir;
  std::optional<mhl::HashFormat> hash;
};

// system/job.running, from before a batch's first copy until the job ends in
// order, on the disk before the first copy is made. A power cut or a pulled drive
// leaves it behind (unlike the note of the files in hand, which only has to
// outlive a killed process), and the next job then checks every file the cut job
// may have placed (mend_interrupted_job). A job that ends in order pays one
// flushed write at its start and one removal at its end.
class RunningMark {
 public:
  // Writes the mark, flushed with its folder; throws naming the file.
  RunningMark(const std::filesystem::path& system_dir, const RunningJob& job);
  // Removes the mark: the job has settled its files, whatever its outcome.
  ~RunningMark();
  RunningMark(const RunningMark&) = delete;
  RunningMark& operator=(const RunningMark&) = delete;

  // The job a mark left in system_dir names, if one is there and readable: its
  // project folder in processed_dir, filed from ingest_dir.
  static std::optional<RunningJob> read(const std::filesystem::path& system_dir,
                                        const std::filesystem::path& processed_dir,
                                        const std::filesystem::path& ingest_dir);
  // Removes a mark once what it names is settled.
  static void clear(const std::filesystem::path& system_dir);

  static std::filesystem::path file_in(const std::filesystem::path& system_dir) {
    return system_dir / "job.running";
  }

 private:
  std::filesystem::path system_dir_;
};

}  // namespace sorvane::detail
