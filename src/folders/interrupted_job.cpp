/*
 * Goes through the files of a cut job's project folder that its history does not hold and keeps,
 * removes or remakes each one. One Mending works on one folder: run() first keeps the backups and
 * logs, then settles the category copies against the originals in the ingest folder and those
 * backups, then writes a history generation if the job had a hash. The project folder has to be
 * run before the mirrors, because its list of unrecorded backups is what a mirror's copies are
 * held to. What was done is gathered as log lines for the caller to write.
 */
#include "folders/interrupted_job.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/failure_kind.hpp"
#include "fileops/file_ops.hpp"
#include "fileops/file_state.hpp"
#include "folders/checked_filing.hpp"
#include "folders/file_name.hpp"
#include "folders/project_layout.hpp"
#include "folders/safe_log_text.hpp"
#include "mhl/file_hash.hpp"
#include "mhl/verify.hpp"

namespace sorvane::detail {
namespace {

namespace fs = std::filesystem;

// The name of the ingest file a copy was made of: "__DUP{n}" off its stem.
std::string original_name(const std::string& copy_name) {
  // A stem "clip__DUP12" becomes "clip", while "clip__DUP" and "clip__DUPx" stay as they are,
  // since only digits may follow the mark. rfind() takes off the last mark alone: "a__DUP1__DUP2"
  // becomes "a__DUP1". The 5 is the length of "__DUP".
  FileName name = split_file_name(copy_name);
  const std::size_t mark = name.stem.rfind("__DUP");
  if (mark != std::string::npos && mark + 5 < name.stem.size() &&
      std::all_of(name.stem.begin() + static_cast<std::ptrdiff_t>(mark + 5), name.stem.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    name.stem.resize(mark);
  }
  return name.stem + name.extension;
}

// The folder is kept beside the path because keep() and the log lines need the project-relative
// place, not only the full path.
struct Unrecorded {
  fs::path path;
  std::string folder;  // "_VIDEOS", "__FILES_BACKUP", "logs"
};

// One destination of the cut job: its project folder, or the batch folder on a
// mirror, which has no backup of its own and is settled against the project
// folder's backups.
struct MendedFolder {
  fs::path root;
  const std::vector<Unrecorded>* project_backups = nullptr;  // for a mirror
};

// Meant for one run(): the lines are moved out at its end. It holds the job by reference, so the
// job must outlive it.
class Mending {
 public:
  // A job without a hash still gets a format, since copies and originals are compared by digest
  // either way; only checked_ stays empty, and with it nothing is recorded. The history is read
  // here, before run() changes the folder. A mirror takes its own copy of the project's backup
  // list.
  Mending(const RunningJob& job, const MendedFolder& folder, const fs::path& system_dir,
          std::time_t now)
      : job_(job),
        root_(folder.root),
        mirror_(folder.project_backups != nullptr),
        format_(job.hash.value_or(mhl::DEFAULT_HASH_FORMAT)),
        recorded_(mhl::plan_verification(folder.root).recorded) {
    if (job.hash) checked_.emplace(*job.hash, job.ingest_dir, system_dir, now);
    if (mirror_) backups_ = *folder.project_backups;
  }

  std::vector<std::string> run() {
    std::vector<Unrecorded> copies;
    for (std::string_view folder : project_subfolders()) {
      if (mirror_ && folder == BACKUP_FOLDER) continue;
      for (Unrecorded& file : unrecorded_in(folder)) {
        if (folder == BACKUP_FOLDER || folder == PROJECT_LOGS_FOLDER) {
          keep(file);  // published complete
        } else {
          copies.push_back(std::move(file));
        }
      }
    }
    // Only now is backups_ complete: the loop above has kept the backups, whatever the order of
    // the subfolders. Settling a copy earlier could miss its backup and take a sound copy for an
    // unchecked one.
    for (const Unrecorded& copy : copies) settle(copy);
    write_generation();
    return std::move(lines_);
  }

  // The backups the history did not record: the cut job's.
  const std::vector<Unrecorded>& unrecorded_backups() const { return backups_; }

 private:
  std::vector<Unrecorded> unrecorded_in(std::string_view folder) const {
    std::vector<Unrecorded> found;
    std::error_code error;
    // A folder that cannot be opened gives an empty iteration through the error code, so a missing
    // subfolder counts as one with nothing to settle.
    for (const fs::directory_entry& entry : fs::directory_iterator(root_ / folder, error)) {
      std::error_code ignored;
      // is_regular_file() follows links, so a link to a regular file has to be turned away by the
      // second test.
      if (!entry.is_regular_file(ignored) || entry.is_symlink(ignored)) continue;
      const std::string relative = std::string(folder) + "/" + entry.path().filename().string();
      if (recorded_.find(relative)) continue;
      found.push_back({entry.path(), std::string(folder)});
    }
    // Directory order is unspecified; sorting makes the order of settling and of the log lines
    // repeatable.
    std::sort(found.begin(), found.end(),
              [](const Unrecorded& a, const Unrecorded& b) { return a.path < b.path; });
    return found;
  }

  // Nothing for a file that cannot be read. Callers test the copy's digest before comparing, or
  // two unreadable files would compare equal as two empty optionals.
  std::optional<mhl::Digest> digest_of(const fs::path& file) const {
    try {
      return mhl::hash_file(file, {format_}).front();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  // The unrecorded backups whose original name is name.
  std::vector<fs::path> backups_named(const std::string& name) const {
    std::vector<fs::path> found;
    for (const Unrecorded& backup : backups_) {
      // A backup may carry a "__DUP{n}" of its own, so several backups can share one original
      // name, and settle() has to try them all.
      if (original_name(backup.path.filename().string()) == name) found.push_back(backup.path);
    }
    return found;
  }

  // The ingest file is tried before the backups: while the original still waits there, this job
  // will file it again, and a kept copy would be a second one. A match in the backup means the
  // original was filed and the copy belongs.
  void settle(const Unrecorded& copy) {
    const std::string name = original_name(copy.path.filename().string());
    const std::optional<mhl::Digest> digest = digest_of(copy.path);
    const fs::path in_ingest = job_.ingest_dir / name;
    std::error_code ignored;
    if (fs::is_regular_file(in_ingest, ignored)) {
      if (digest && digest_of(in_ingest) == digest) {
        remove(copy, "original_in_ingest");
        return;
      }
    }
    const std::vector<fs::path> backups = backups_named(name);
    for (const fs::path& backup : backups) {
      if (digest && digest_of(backup) == digest) {
        keep(copy);
        return;
      }
    }
    // A copy keeps its original's modification time, set before it was named,
    // and a cut leaves of its bytes only what reached the disk: a file of that
    // time holding the original's bytes or zeros, never more of them, is the cut
    // job's. Anything else is not the job's to touch.
    std::vector<fs::path> originals = backups;
    // The ingest file goes in last, so a fitting backup is found first. That decides whether a new
    // copy is made below.
    if (fs::is_regular_file(in_ingest, ignored)) originals.push_back(in_ingest);
    const auto made_of = std::ranges::find_if(originals, [&](const fs::path& original) {
      // The time is compared first, as it costs two stat calls where the other test reads both
      // files.
      return same_time(copy.path, original) && cut_short_copy_of(copy.path, original);
    });
    if (made_of == originals.end()) {
      say("INTERRUPTED_JOB_UNCHECKED file=" + in_project(copy) +
          " reason=not_a_copy_of_its_original");
      keep(copy);
      return;
    }
    // Removing comes first, so that the damaged copy's name is free when the new one is made. If
    // only the ingest file fits, no copy is made here: this job files that original itself.
    remove(copy, "damaged");
    if (*made_of != in_ingest) copy_again(copy, *made_of, name);
  }

  // Whether every byte of copy is the original's at its place, or zero, and it
  // is no longer than the original.
  static bool cut_short_copy_of(const fs::path& copy, const fs::path& original) {
    // For an original "ABCD", a copy "AB" passes, and so does one with "AB" and two zero bytes;
    // "AX" and "ABCDE" do not. An empty copy passes too, as it holds nothing foreign.
    std::ifstream cut(copy, std::ios::binary);
    std::ifstream whole(original, std::ios::binary);
    if (!cut || !whole) return false;
    std::vector<char> a(std::size_t{1} << 16);
    std::vector<char> b(a.size());
    while (cut) {
      // The last, short read sets the stream's fail state, but its bytes are still counted by
      // gcount() and compared before the loop ends.
      cut.read(a.data(), static_cast<std::streamsize>(a.size()));
      const auto got = static_cast<std::size_t>(cut.gcount());
      whole.read(b.data(), static_cast<std::streamsize>(got));
      if (static_cast<std::size_t>(whole.gcount()) != got) return false;  // longer than it
      for (std::size_t i = 0; i < got; ++i) {
        if (a[i] != 0 && a[i] != b[i]) return false;
      }
    }
    return true;
  }

  static bool same_time(const fs::path& a, const fs::path& b) {
    struct stat first {};
    struct stat second {};
    // lstat() judges the copy's own entry, so a link put in its place is not taken for the file it
    // points to. Seconds and nanoseconds must both agree.
    return ::lstat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_mtim.tv_sec == second.st_mtim.tv_sec &&
           first.st_mtim.tv_nsec == second.st_mtim.tv_nsec;
  }

  void copy_again(const Unrecorded& damaged, const fs::path& backup, const std::string& name) {
    try {
      const CopiedFile made = copy_to_free_name(backup, damaged.path.parent_path(), dup_names(name),
                                                {}, {}, {}, checked_ ? checked_->check() : nullptr);
      // Flushed before the line says the copy was made, so that another cut does not leave the log
      // ahead of the disk.
      flush_file_system(made.path.parent_path());
      say("INTERRUPTED_JOB_COPY_MADE file=" + in_project({made.path, damaged.folder}) +
          " from=" + in_project({backup, std::string(BACKUP_FOLDER)}));
      if (checked_) checked_->record_copy(root_, made);
    } catch (...) {
      say("INTERRUPTED_JOB_COPY_NOT_MADE file=" + in_project(damaged) +
          " err=" + failure_kind(std::current_exception()));
    }
  }

  void remove(const Unrecorded& copy, std::string_view why) {
    std::error_code error;
    // Errors come back in the code instead of being thrown: a copy that cannot be removed becomes
    // a log line, and the remaining ones are still settled.
    if (fs::remove(copy.path, error)) {
      say("INTERRUPTED_JOB_COPY_REMOVED file=" + in_project(copy) + " reason=" + std::string(why));
    } else {
      say("INTERRUPTED_JOB_COPY_NOT_REMOVED file=" + in_project(copy) +
          " err=" + failure_kind(std::make_exception_ptr(std::system_error(error))));
    }
  }

  void keep(const Unrecorded& file) {
    // Done before the return for a job without a hash: settle() needs the backups in both cases.
    if (file.folder == BACKUP_FOLDER && !mirror_) backups_.push_back(file);
    if (!checked_) return;
    std::error_code error;
    const auto status = fs::symlink_status(file.path, error);
    // A file that is gone, no longer regular or unreadable stays where it is and is merely left
    // out of the history.
    if (error || !fs::is_regular_file(status)) return;
    const std::optional<mhl::Digest> digest = digest_of(file.path);
    if (!digest) return;
    struct stat state {};
    if (::lstat(file.path.c_str(), &state) != 0) return;
    const auto bytes = digest->bytes();
    checked_->record(root_, file.path, file_state_of(state),
                     std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    ++recorded_now_;
  }

  void write_generation() {
    if (!checked_ || recorded_now_ == 0) return;
    // A failed write becomes a log line, as the files are settled by now and the next job should
    // not be held up by it.
    try {
      const mhl::WrittenGeneration written = checked_->write(root_);
      say("INTERRUPTED_JOB_HISTORY generation=" + safe_log_text(written.path.filename().native()) +
          " files=" + std::to_string(recorded_now_));
    } catch (...) {
      say("INTERRUPTED_JOB_HISTORY_NOT_WRITTEN err=" + failure_kind(std::current_exception()));
    }
  }

  std::string in_project(const Unrecorded& file) const {
    return safe_log_text(file.folder + "/" + file.path.filename().string());
  }
  // Each line ends with the project's name, and on a mirror with the folder's full path, since the
  // project and its mirrors share one name.
  void say(std::string line) {
    line += " project=" + safe_log_text(job_.project_root.filename().native());
    if (mirror_) line += " mirror=" + safe_log_text(root_.native());
    lines_.push_back(std::move(line));
  }

  const RunningJob& job_;
  fs::path root_;
  bool mirror_;
  mhl::HashFormat format_;
  mhl::RecordedFileIndex recorded_;
  std::optional<CheckedFiling> checked_;
  std::vector<Unrecorded> backups_;  // the unrecorded ones, whole
  std::size_t recorded_now_ = 0;
  std::vector<std::string> lines_;
};

}  // namespace

std::vector<std::string> mend_interrupted_job(const RunningJob& job,
                                              const std::filesystem::path& system_dir,
                                              std::time_t now,
                                              std::span<const std::filesystem::path> mirrors) {
  std::error_code ignored;
  // Without its project folder there is nothing to settle, and no backups to hold the mirrors to
  // either.
  if (!fs::is_directory(job.project_root, ignored)) return {};
  Mending project(job, {job.project_root}, system_dir, now);
  // Must run before the mirrors are looked at: it fills the list that unrecorded_backups() hands
  // them. The project object stays alive through the loop for the same reason.
  std::vector<std::string> lines = project.run();
  for (const fs::path& mirror : mirrors) {
    // The batch folder on a mirror bears the project folder's name. A mirror that lacks it took no
    // part in the cut job, or is not the drive that did, and is passed over.
    const fs::path root = mirror / job.project_root.filename();
    if (!fs::is_directory(root, ignored)) continue;
    // run() returns its lines by value, so they outlive the temporary Mending that made them.
    for (std::string& line :
         Mending(job, {root, &project.unrecorded_backups()}, system_dir, now).run()) {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

}  // namespace sorvane::detail
