#include "folders/job.hpp"

#include "folders/batch_bytes.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "core/failure_kind.hpp"
#include "core/file_categories.hpp"
#include "core/logger.hpp"
#include "core/settings.hpp"
#include "core/time_stamps.hpp"
#include "fileops/file_ops.hpp"
#include "folders/checked_filing.hpp"
#include "folders/copy_check_choice.hpp"
#include "folders/file_in_hand.hpp"
#include "folders/file_name.hpp"
#include "folders/finishing_thread.hpp"
#include "folders/job_ids.hpp"
#include "folders/job_lock.hpp"
#include "folders/job_log_copy.hpp"
#include "folders/job_report_step.hpp"
#include "folders/job_seam.hpp"
#include "folders/job_settings.hpp"
#include "folders/prepared_file.hpp"
#include "folders/project_folder_name.hpp"
#include "folders/safe_log_text.hpp"
#include "folders/scan.hpp"

namespace sorvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view MODULE = "folders_module";
constexpr std::string_view ENGINE = "folders_engine";
constexpr std::string_view BACKUP_FOLDER = "__FILES_BACKUP";
constexpr std::array<std::string_view, 8> PROJECT_SUBFOLDERS = {
    "_VIDEOS", "_LUTS", "_IMAGES", "_RAW", "_AUDIO", "_FILES", "logs", BACKUP_FOLDER};

detail::BetweenCopyAndMove& between_copy_and_move() {
  static detail::BetweenCopyAndMove hook;
  return hook;
}

struct Job {
  fs::path runtime_root;
  fs::path ingest_dir;
  std::string stamp;
  std::string exec_id;
  std::string job_filename;
  std::string error_filename;
  detail::FileInHand* in_hand = nullptr;
  bool write_report = true;
  PhaseCallback phase_cb;
};

void to_job_log(const Job& job, std::string_view level, std::string_view module,
                std::string_view message) {
  job_log(job.job_filename, level, module, message, job.runtime_root);
}

// The system log first, then the job log.
void to_both_logs(const Job& job, std::string_view message) {
  sorvane::log("INFO", MODULE, message, job.runtime_root);
  to_job_log(job, "INFO", MODULE, message);
}

void write_job_start(const Job& job, std::string_view batch_hash, std::size_t files) {
  job_tz_header(job.job_filename, job.runtime_root);
  to_both_logs(job, "JOB_START stamp=" + job.stamp + " exec_id=" + job.exec_id + " batch_hash=" +
                        std::string(batch_hash) + " files=" + std::to_string(files));
}

void write_job_end(const Job& job, std::size_t ok, std::size_t fail) {
  to_both_logs(job, "JOB_END ok=" + std::to_string(ok) + " fail=" + std::to_string(fail));
}

JobResult outcome_only(const Job& job, std::string_view status) {
  JobResult result;
  result.status = status;
  result.exec_id = job.exec_id;
  result.job_log = job_log_path(job.runtime_root, job.job_filename).string();
  return result;
}

JobResult run_blocked(const Job& job, const ScanResult& scan) {
  write_job_start(job, INGEST_FOLDERS_BLOCKED, 0);
  to_job_log(job, "ERROR", MODULE,
             "ERR_INGEST_HAS_FOLDERS rule=no_directories_in_ingest count=" +
                 std::to_string(scan.folders.size()));
  for (const fs::path& folder : scan.folders) {
    to_job_log(job, "ERROR", MODULE,
               "DIR name=" + detail::safe_log_text(folder.filename().native()));
  }
  write_job_end(job, 0, 0);
  return outcome_only(job, INGEST_FOLDERS_BLOCKED);
}

JobResult run_empty(const Job& job) {
  write_job_start(job, NOFILES, 0);
  to_both_logs(job, "NO_FILES nothing to classify or move");
  write_job_end(job, 0, 0);
  return outcome_only(job, NOFILES);
}

fs::path make_project_folder(const fs::path& processed_dir,
                             const std::pair<std::string, std::string>& tags) {
  const auto& [client, project] = tags;
  const fs::path project_root =
      processed_dir / project_folder_name(client, project, folder_stamp());
  fs::create_directories(project_root);
  for (std::string_view subfolder : PROJECT_SUBFOLDERS)
    fs::create_directory(project_root / subfolder);
  return project_root;
}

bool is_cancellation(const std::exception_ptr& failure, const std::stop_token& stop) {
  if (!stop.stop_requested()) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const std::system_error& error) {
    return error.code() == std::errc::operation_canceled;
  } catch (...) {
    return false;
  }
}

struct Counters {
  std::size_t ok = 0;
  std::size_t fail = 0;
  detail::ReportRecords report;
};

std::string errno_word(int error) {
  return failure_kind(std::make_exception_ptr(std::system_error(error, std::generic_category())));
}

// Moves the ingest file whose bytes the category copy holds into the backup.
// It is not stopped: a file whose copy exists is better moved than left for a
// rerun to file twice. If the move cannot finish, the copy is taken back, so a
// file that is not in the backup leaves nothing of itself in the project folder.
MovedFile back_up(const fs::path& file, const fs::path& backup_dir, const NameCandidates& names,
                  const CopiedFile& copy, detail::FileInHand& in_hand, ContentCheck* check) {
  try {
    if (between_copy_and_move()) between_copy_and_move()(file);
    return move_to_free_name(file, backup_dir, names, {}, {}, copy.source, in_hand.note_backup(),
                             check);
  } catch (...) {
    remove_if_same_file(copy.path, copy.copy);
    throw;
  }
}

// The category folders a batch has made sure of: once each, not once a file. A
// folder removed later fails the files that follow, which stay in 00_INGEST.
using FoldersMade = std::vector<std::string_view>;

// The first half of filing a file, on the job thread: its category copy, made
// (and checked) in an unnamed file of the category folder.
detail::PreparedFile prepare_file(const fs::path& project_root, const fs::path& file,
                                  std::size_t index, const std::stop_token& stop,
                                  const CopyProgress& copy_progress, detail::CheckedFiling* checked,
                                  FoldersMade& folders_made) {
  detail::PreparedFile prepared{index, file, {}, {}, {}};
  try {
    prepared.category = classify_extension(split_file_name(file.filename()).extension);
    const fs::path category_dir = project_root / prepared.category;
    if (std::ranges::find(folders_made, prepared.category) == folders_made.end()) {
      fs::create_directories(category_dir);
      folders_made.push_back(prepared.category);
    }
    prepared.copy = prepare_copy(file, category_dir, stop, copy_progress,
                                 checked != nullptr ? checked->check() : nullptr);
  } catch (...) {
    prepared.failure = std::current_exception();
  }
  return prepared;
}

// The second half, on the finishing thread: the copy gets its name, then the file
// itself goes into the backup folder. A failure of this file is counted and
// logged, not propagated; only the failure log writes themselves propagate. A
// stop requested before the copy is named leaves the file in 00_INGEST (returns
// false).
// With checked filing, both files placed are recorded for the history: the
// backup by the digest of its own checked copy across file systems, or, after a
// rename, by the category copy's (the rename moved the very bytes that were read).
bool finish_file(const Job& job, const fs::path& project_root, detail::PreparedFile& prepared,
                 const std::string& batch_hash, const std::stop_token& stop,
                 detail::CheckedFiling* checked, Counters& counters) {
  if (stop.stop_requested()) return false;
  const std::string name = detail::safe_log_text(prepared.file.filename().native());
  try {
    if (prepared.failure) std::rethrow_exception(prepared.failure);
    const auto names = dup_names(prepared.file.filename());
    ContentCheck* const check = checked != nullptr ? checked->finishing_check() : nullptr;
    const CopiedFile copy =
        publish_copy(std::move(*prepared.copy), names, job.in_hand->note_copy(), check);
    const MovedFile moved =
        back_up(prepared.file, project_root / BACKUP_FOLDER, names, copy, *job.in_hand, check);
    if (checked != nullptr) {
      checked->record(project_root, copy.path, copy.copy, copy.digest);
      checked->record(project_root, moved.path, copy.source,
                      moved.digest.empty() ? copy.digest : moved.digest);
    }
    for (const MetadataNotKept& lost : moved.not_kept) {
      to_job_log(job, "WARNING", ENGINE,
                 "METADATA_NOT_KEPT file=" + name + " attribute=" +
                     detail::safe_log_text(lost.attribute) + " err=" + errno_word(lost.error));
    }
    ++counters.ok;
    counters.report.filed(prepared.file, copy, prepared.category);
    to_job_log(job, "INFO", ENGINE,
               "OK file=" + name + " category=" + std::string(prepared.category));
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    ++counters.fail;
    std::string err = failure_kind(failure);
    const std::string line = "FAIL file=" + name + " err=" + err;
    counters.report.failed(prepared.file, std::move(err));
    to_job_log(job, "ERROR", ENGINE, line);
    error_log(job.error_filename, "ERROR", ENGINE,
              line + " exec_id=" + job.exec_id + " batch_hash=" + batch_hash, job.runtime_root);
  }
  return true;
}

void report(const ProgressCallback& progress_cb, std::size_t current, std::size_t total) {
  if (progress_cb) progress_cb(current, total);
}

// Log text for a failure's message: ASCII as it is, every other byte as %XX, so a
// path with an accent still says which file.
std::string ascii_reason(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string reason;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      reason += c;
    } else {
      reason += '%';
      reason += HEX[byte >> 4];
      reason += HEX[byte & 0xF];
    }
  }
  return reason;
}

struct HistoryOutcome {
  std::optional<std::string> manifest;
  std::optional<std::string> error;
};

// Adds the job's generation to the project folder's history. A history that cannot
// be written fails no file: an ERROR line in the system log and the batch error
// log says why, and the result carries it.
HistoryOutcome write_history(const Job& job, detail::CheckedFiling& checked,
                             const fs::path& project_root, const std::string& batch_hash) {
  HistoryOutcome outcome;
  try {
    const mhl::WrittenGeneration written = checked.write(project_root);
    outcome.manifest = written.path.string();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    std::string reason;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      reason = error.what();
    } catch (...) {
      reason = "unknown failure";
    }
    outcome.error = reason;
    const std::string line =
        "MHL_GENERATION_FAILED err=" + failure_kind(failure) + " reason=" + ascii_reason(reason);
    sorvane::log("ERROR", MODULE, line, job.runtime_root);
    error_log(job.error_filename, "ERROR", MODULE,
              line + " exec_id=" + job.exec_id + " batch_hash=" + batch_hash, job.runtime_root);
    return outcome;
  }
  sorvane::log("INFO", MODULE, "MHL_GENERATION path=" + ascii_reason(*outcome.manifest),
               job.runtime_root);
  return outcome;
}

// The job report, written after the job-log copy so that the history generation
// that follows records it.
std::optional<fs::path> write_report(const Job& job, const fs::path& project_root,
                                     const std::pair<std::string, std::string>& tags,
                                     std::time_t job_start, detail::ReportRecords& records,
                                     detail::CheckedFiling* checked, const std::stop_token& stop) {
  report::JobFacts& facts = records.facts();
  std::tie(facts.client, facts.project) = tags;
  facts.start = job_start;
  facts.end = std::time(nullptr);
  const auto progress = [&job](std::size_t done, std::size_t total) {
    if (job.phase_cb) job.phase_cb(JobPhase::writing_report, done, total);
  };
  return detail::write_report_step({job.runtime_root, project_root, job.stamp, job.exec_id}, facts,
                                   checked, progress, stop);
}

// How the files of a batch ended: where a stop left off, and the failure that
// escaped (a failing log write or progress callback).
struct BatchEnd {
  std::optional<std::size_t> stopped_at;
  std::exception_ptr escaped;
};

// Files every file of the batch on both cores: the job thread copies file N+1
// while the finishing thread names file N's copy, backs file N up and logs it, so
// the log keeps the file order. A file counts as done (in the progress reports)
// once it is finished, and the next one is handed over only after that report:
// a stop requested there leaves the next file, already copied, in 00_INGEST.
BatchEnd file_batch(const Job& job, const fs::path& project_root,
                    const std::vector<fs::path>& files, const std::string& batch_hash,
                    const std::stop_token& stop, detail::CheckedFiling* checking,
                    detail::BatchBytes& bytes, const ProgressCallback& progress_cb,
                    Counters& counters) {
  const std::size_t total = files.size();
  BatchEnd end;
  std::optional<std::size_t> finishing_stopped_at;
  FoldersMade folders_made;
  detail::FinishingThread finishing([&](detail::PreparedFile& prepared) {
    if (finish_file(job, project_root, prepared, batch_hash, stop, checking, counters)) {
      return true;
    }
    finishing_stopped_at = prepared.index;
    return false;
  });
  const auto report_done = [&](std::size_t done) {
    bytes.done(done);
    report(progress_cb, done + 1, total);
  };
  std::optional<std::size_t> handed;  // handed over, not yet reported
  try {
    for (std::size_t index = 0; index < total; ++index) {
      if (stop.stop_requested()) {
        end.stopped_at = index;
        break;
      }
      detail::PreparedFile prepared = prepare_file(project_root, files[index], index, stop,
                                                   bytes.during(index), checking, folders_made);
      if (prepared.failure && is_cancellation(prepared.failure, stop)) {
        end.stopped_at = index;
        break;
      }
      if (!finishing.wait_until_done()) break;
      if (handed) report_done(*std::exchange(handed, std::nullopt));
      if (stop.stop_requested()) {
        end.stopped_at = index;
        break;
      }
      finishing.hand_over(std::move(prepared));
      handed = index;
    }
    if (finishing.wait_until_done() && handed) report_done(*handed);
  } catch (...) {
    end.escaped = std::current_exception();
  }
  const std::exception_ptr finishing_failure = finishing.finish_all();
  if (!end.escaped) end.escaped = finishing_failure;
  if (finishing_stopped_at && (!end.stopped_at || *finishing_stopped_at < *end.stopped_at)) {
    end.stopped_at = finishing_stopped_at;
  }
  return end;
}

JobResult run_batch(const Job& job, const JobPaths& paths, const std::vector<fs::path>& files,
                    const CopyCheckChoice& choice, const ProgressCallback& progress_cb,
                    const std::stop_token& stop, const ByteProgressCallback& bytes_cb) {
  const std::string batch_hash = detail::short_hash(files);
  const std::time_t job_start = std::time(nullptr);
  // Tags are read once, here; the front end may rewrite them while the job runs.
  const std::pair<std::string, std::string> tags = job_settings().tags();
  const fs::path project_root = make_project_folder(paths.processed_dir, tags);
  const std::size_t total = files.size();
  std::optional<detail::CheckedFiling> checked;
  if (choice.enabled) {
    checked.emplace(choice.format, job.ingest_dir, job_start);
    checked->reserve(2 * total + 1);  // a copy and a backup per file, and the log copy
  }
  detail::CheckedFiling* const checking = checked ? &*checked : nullptr;

  write_job_start(job, batch_hash, total);
  to_job_log(job, "INFO", MODULE,
             "PROJECT_ROOT name=" + detail::safe_log_text(project_root.filename().native()));
  to_job_log(job, "INFO", MODULE, "SAFETY_BARRIER folder=__FILES_BACKUP immutable=true");
  to_job_log(job, "INFO", MODULE,
             "INGEST_DIR path=" + detail::safe_log_text(job.ingest_dir.native()));
  if (checked) {
    to_job_log(job, "INFO", MODULE,
               "COPY_CHECK hash=" + std::string(mhl::element_name(checked->format())));
  }

  Counters counters;
  detail::BatchBytes bytes(files, bytes_cb);
  report(progress_cb, 0, total);

  const BatchEnd end = file_batch(job, project_root, files, batch_hash, stop, checking, bytes,
                                  progress_cb, counters);
  std::exception_ptr escaped = end.escaped;
  const std::optional<std::size_t> stopped_at = end.stopped_at;
  try {
    // The file in hand (or the next one, for a stop between files) and those
    // after it stay in 00_INGEST.
    if (stopped_at && !escaped) {
      to_job_log(job, "WARNING", MODULE,
                 "CANCELLED file=" + detail::safe_log_text(files[*stopped_at].filename().native()) +
                     " files_left=" + std::to_string(total - *stopped_at));
    }
  } catch (...) {
    escaped = std::current_exception();
  }

  // What the job says it filed is on the disk before it says so: one flush of the
  // project's file system for the whole batch. A backup made by a rename lies on
  // that file system too; a move across file systems flushed its own copy.
  if (checked) {
    try {
      flush_file_system(project_root);
    } catch (...) {
      if (!escaped) escaped = std::current_exception();
    }
  }

  // Closing lines and the log copy come even after a failure; a failure here
  // replaces the one that was propagating. The history comes last, as it
  // records the job-log copy, and is written even when a failure propagates.
  write_job_end(job, counters.ok, counters.fail);
  std::exception_ptr closing;
  try {
    const std::optional<CopiedFile> log_copy = detail::copy_job_log_to_project_logs(
        job.runtime_root, job.job_filename, project_root, checked ? checked->check() : nullptr);
    if (checked && log_copy) {
      checked->record(project_root, log_copy->path, log_copy->copy, log_copy->digest);
    }
  } catch (...) {
    closing = std::current_exception();
  }
  // A job that is failing (its failure propagates) writes no report: nothing
  // would name it.
  std::optional<fs::path> report_path;
  if (job.write_report && !escaped && !closing && counters.report.any_filed()) {
    report_path = write_report(job, project_root, tags, job_start, counters.report, checking, stop);
  }
  HistoryOutcome history;
  if (checked) history = write_history(job, *checked, project_root, batch_hash);
  if (closing) std::rethrow_exception(closing);
  if (escaped) std::rethrow_exception(escaped);

  JobResult result = outcome_only(job, stopped_at ? "CANCELLED" : "OK");
  result.ok = counters.ok;
  result.fail = counters.fail;
  result.batch_hash = batch_hash;
  result.project_root = project_root.string();
  if (checked) result.copy_check = std::string(mhl::element_name(checked->format()));
  result.manifest = history.manifest;
  result.history_error = history.error;
  if (report_path) result.report = report_path->string();
  if (stopped_at) throw JobCancelled(std::move(result));
  return result;
}

// A second job is refused before it touches anything; the system log says so.
detail::JobLock lock_runtime_tree(const JobPaths& paths) {
  try {
    return detail::JobLock(paths.system_dir);
  } catch (const JobAlreadyRunning& refused) {
    sorvane::log(
        "WARNING", MODULE,
        "JOB_REFUSED reason=another_job_running holder_pid=" + std::to_string(refused.holder_pid),
        paths.runtime_root);
    throw;
  }
}

}  // namespace

namespace detail {

void set_between_copy_and_move(BetweenCopyAndMove hook) {
  between_copy_and_move() = std::move(hook);
}

}  // namespace detail

JobResult run(const ProgressCallback& progress_cb, std::stop_token stop,
              const ByteProgressCallback& bytes_cb, const PhaseCallback& phase_cb) {
  const CopyCheckChoice choice = copy_check_from_environment();
  const bool write_report = detail::report_from_environment();
  reload_settings();
  const JobPaths& paths = job_settings().paths();
  const detail::JobLock lock = lock_runtime_tree(paths);
  // A job killed mid-file left copies of a file that is still in 00_INGEST.
  detail::FileInHand in_hand(paths.system_dir);
  if (const auto recovered = in_hand.recover()) {
    sorvane::log("WARNING", MODULE, *recovered, paths.runtime_root);
  }
  fs::create_directories(paths.processed_dir);

  const ScanResult scan = scan_ingest();

  Job job;
  job.runtime_root = paths.runtime_root;
  job.ingest_dir = paths.ingest_dir;
  job.stamp = detail::now_stamp();
  job.exec_id = detail::new_exec_id();
  job.job_filename = "JOB_" + job.stamp + "_" + job.exec_id + ".log";
  job.error_filename = "ERR_" + job.stamp + "_" + job.exec_id + ".log";
  job.in_hand = &in_hand;
  job.write_report = write_report;
  job.phase_cb = phase_cb;

  if (scan.blocked) return run_blocked(job, scan);
  if (scan.files.empty()) return run_empty(job);
  return run_batch(job, paths, scan.files, choice, progress_cb, stop, bytes_cb);
}

}  // namespace sorvane
