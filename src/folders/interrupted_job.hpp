#pragma once

#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "folders/running_mark.hpp"

namespace sorvane::detail {

// Settles what a job cut short by a power cut or a pulled drive left in its
// project folder: every file there that its history does not record (the cut
// job's generation was never written) is one that job may have placed, with
// bytes a cut may have left unwritten. Run by the next job, under the job lock,
// after the note of the files in hand was read and before the scan.
//
// - A category copy is compared, byte for byte through its hash, with its
//   original: the ingest file of its name (the "__DUP{n}" the job added taken
//   off), or a backup of that name the history does not record either.
//   - It matches a file still in 00_INGEST: the original was never filed, so
//     the copy is taken back and this job files the original once.
//   - It matches a backup: it is kept.
//   - It matches neither, yet has the modification time of one of them (a copy
//     takes its original's before it is named) and holds nothing but that
//     one's bytes or zeros, no more of them (what a cut leaves of a copy whose
//     bytes had not all reached the disk): it is the cut job's, damaged,
//     and is removed; when its original is in the backup, a new copy of it is
//     made from there.
//   - Otherwise it is kept as it is, unchecked, and said so: nothing is removed
//     that the cut job cannot be shown to have made.
// - Backups, the job-log copy and the report are published complete (flushed
//   before they get a name), so they are whole.
// With a hash, what is kept and made is recorded in a new generation of the
// history, so that --verify finds nothing new. Returns the system-log lines that
// say what was done: none when there was nothing to settle.
//
// The batch folder of the same name on each of mirrors (this job's: a drive
// mounted again may come back elsewhere) is settled the same way, its copies
// held to the originals in 00_INGEST and to the project folder's backups the
// history did not record, and recorded in its own history.
std::vector<std::string> mend_interrupted_job(const RunningJob& job,
                                              const std::filesystem::path& system_dir,
                                              std::time_t now,
                                              std::span<const std::filesystem::path> mirrors = {});

}  // namespace sorvane::detail
