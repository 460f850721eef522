/*
 * Carries out one ingest job, from reading the settings to the result the caller gets. run() calls
 * run_job() and sorts what comes back into a result, a refusal or a failure. run_job() takes the
 * lock, settles what an earlier job left, scans the ingest folder and makes its refusals before
 * run_batch() creates a project folder. run_batch() builds the checks, sender lists and
 * destinations that a Batch points to, has the files filed, then flushes and closes each
 * destination. The closing order matters: the end line, the log copies, the report, then the
 * histories that record them.
 */
#include "folders/job.hpp"

#include <time.h>

#include <chrono>
#include <ctime>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "core/log_file.hpp"
#include "core/logger.hpp"
#include "core/settings.hpp"
#include "core/time_stamps.hpp"
#include "fileops/file_ops.hpp"
#include "folders/batch_filing.hpp"
#include "folders/batch_progress.hpp"
#include "folders/batch_room.hpp"
#include "folders/checked_filing.hpp"
#include "folders/copy_check_choice.hpp"
#include "folders/file_in_hand.hpp"
#include "folders/ingest_access.hpp"
#include "folders/interrupted_job.hpp"
#include "folders/job_context.hpp"
#include "folders/job_history.hpp"
#include "folders/job_ids.hpp"
#include "folders/job_lock.hpp"
#include "folders/job_log_copy.hpp"
#include "folders/job_report_step.hpp"
#include "folders/job_settings.hpp"
#include "folders/mirror_access.hpp"
#include "folders/mirror_folders.hpp"
#include "folders/project_folder_name.hpp"
#include "folders/project_layout.hpp"
#include "folders/running_mark.hpp"
#include "folders/safe_log_text.hpp"
#include "folders/scan.hpp"
#include "folders/sender_check.hpp"
#include "folders/sender_lists.hpp"
#include "media_reader/media_reader_location.hpp"

namespace sorvane {

namespace fs = std::filesystem;

namespace {

using detail::JOB_MODULE;
using detail::JobContext;
using detail::to_both_logs;
using detail::to_job_log;

// A second job is refused before it touches anything; the system log says so.
detail::JobLock lock_runtime_tree(const JobPaths& paths) {
  try {
    return detail::JobLock(paths.system_dir);
  } catch (const detail::JobRefused& refused) {
    // std::get relies on JobLock refusing for no other reason: with another alternative in the
    // variant it would throw std::bad_variant_access, and the refusal itself would be lost.
    const long holder_pid = std::get<AnotherJobRunning>(refused.refusal).holder_pid;
    sorvane::log("WARNING", JOB_MODULE,
                 "JOB_REFUSED reason=another_job_running holder_pid=" + std::to_string(holder_pid),
                 paths.runtime_root);
    throw;
  }
}

// One stamp and one exec_id name both the job log and the error log, so the two can be matched.
// The context keeps only a pointer to in_hand, which must outlive it; the caller sets the drives
// afterwards.
JobContext new_job_context(const JobPaths& paths, detail::FileInHand& in_hand) {
  JobContext job;
  job.runtime_root = paths.runtime_root;
  job.ingest_dir = paths.ingest_dir;
  job.stamp = detail::now_stamp();
  job.exec_id = detail::new_exec_id();
  job.job_filename = "JOB_" + job.stamp + "_" + job.exec_id + ".log";
  job.error_filename = "ERR_" + job.stamp + "_" + job.exec_id + ".log";
  job.in_hand = &in_hand;
  return job;
}

// A job without a batch passes its status word as batch_hash and 0 files, so that the line has the
// same fields for each kind of job.
void write_job_start(const JobContext& job, std::string_view batch_hash, std::size_t files) {
  job_tz_header(job.job_filename, job.runtime_root);
  to_both_logs(job, "JOB_START stamp=" + job.stamp + " exec_id=" + job.exec_id + " batch_hash=" +
                        std::string(batch_hash) + " files=" + std::to_string(files));
}

void write_job_end(const JobContext& job, const detail::FileCounts& counts) {
  to_both_logs(
      job, "JOB_END ok=" + std::to_string(counts.filed) + " fail=" + std::to_string(counts.failed));
}

// The fields that a job has whether or not it filed anything; batch_result() starts from them as
// well.
JobResult outcome_only(const JobContext& job, JobStatus status) {
  JobResult result;
  result.status = status;
  result.exec_id = job.exec_id;
  result.job_log = job_log_path(job.runtime_root, job.job_filename).string();
  return result;
}

// Files nothing, even when there are files beside the folders: each folder is named in the job log
// so that the user can move it away.
JobResult run_blocked(const JobContext& job, const ScanResult& scan) {
  const std::string_view status = status_word(JobStatus::ingest_folders_blocked);
  write_job_start(job, status, 0);
  to_job_log(job, "ERROR", JOB_MODULE,
             "ERR_INGEST_HAS_FOLDERS rule=no_directories_in_ingest count=" +
                 std::to_string(scan.folders.size()));
  for (const fs::path& folder : scan.folders) {
    to_job_log(job, "ERROR", JOB_MODULE,
               "DIR name=" + detail::safe_log_text(folder.filename().native()));
  }
  write_job_end(job, {});
  return outcome_only(job, JobStatus::ingest_folders_blocked);
}

JobResult run_empty(const JobContext& job) {
  write_job_start(job, status_word(JobStatus::nofiles), 0);
  to_both_logs(job, "NO_FILES nothing to classify or move");
  write_job_end(job, {});
  return outcome_only(job, JobStatus::nofiles);
}

// Folders that exist already are no error, so a job whose tags and folder stamp give the name of
// an existing project folder files into that folder.
fs::path make_project_folder(const JobRequest& request) {
  const fs::path project_root =
      request.paths.processed_dir /
      project_folder_name(request.client_tag, request.project_tag, folder_stamp());
  fs::create_directories(project_root);
  for (std::string_view subfolder : detail::project_subfolders()) {
    fs::create_directory(project_root / subfolder);
  }
  return project_root;
}

void write_batch_start(const detail::Batch& batch) {
  const JobContext& job = batch.job;
  write_job_start(job, batch.batch_hash, batch.files.size());
  to_job_log(job, "INFO", JOB_MODULE,
             "PROJECT_ROOT name=" +
                 detail::safe_log_text(batch.project().project_root.filename().native()));
  // The first destination is the project folder and the mirrors follow it, so subspan(1) is the
  // mirrors, and empty without any. The list must hold at least the project.
  for (const detail::Destination& mirror : batch.destinations.subspan(1)) {
    to_job_log(job, "INFO", JOB_MODULE,
               "MIRROR_ROOT path=" + detail::safe_log_text(mirror.project_root.native()));
  }
  to_job_log(job, "INFO", JOB_MODULE, "SAFETY_BARRIER folder=__FILES_BACKUP immutable=true");
  to_job_log(job, "INFO", JOB_MODULE,
             "INGEST_DIR path=" + detail::safe_log_text(job.ingest_dir.native()));
  if (const detail::CheckedFiling* checked = batch.project().checked) {
    to_job_log(job, "INFO", JOB_MODULE,
               "COPY_CHECK hash=" + std::string(mhl::element_name(checked->format())));
  }
}

void write_sender_lists(const JobContext& job, const detail::SenderLists& lists) {
  for (const detail::SenderListLine& line : lists.start_lines()) {
    to_job_log(job, line.level, JOB_MODULE, line.message);
  }
}

// How the batch fared against its lists, before JOB_END.
void write_sender_counts(const detail::Batch& batch) {
  // Needs a batch with a sender check; run_batch() calls it only then.
  const SenderListCounts& counts = batch.sender->lists().counts();
  to_job_log(batch.job, "INFO", JOB_MODULE,
             "SENDER_CHECKED matched=" + std::to_string(counts.matched) + " files=" +
                 std::to_string(counts.files) + " mismatched=" + std::to_string(counts.mismatched) +
                 " missing=" + std::to_string(counts.missing) +
                 " unlisted=" + std::to_string(counts.unlisted));
}

// Category copies that are clones of their originals: on that file system the
// copy and the backup are one set of blocks, not two.
void write_shared_extents(const JobContext& job, std::size_t files) {
  to_job_log(job, "INFO", JOB_MODULE, "COPY_SHARED_EXTENTS files=" + std::to_string(files));
}

// Runs step; its failure is kept unless an earlier one is.
template <typename Step>
void keeping_first_failure(std::exception_ptr& kept, Step&& step) {
  // If two steps fail in turn, the second exception is dropped. The steps still run one after
  // another, so an early failure does not keep the later ones from being tried.
  try {
    step();
  } catch (...) {
    if (!kept) kept = std::current_exception();
  }
}

// The file a stop left in 00_INGEST (the file in hand, or the next one for a stop
// between files) and those after it stay there.
void write_stop(const detail::Batch& batch, std::size_t stopped_at) {
  // stopped_at is an index and the file it names counts as left: a stop at index 3 of 10 files
  // gives files_left=7.
  to_job_log(
      batch.job, "WARNING", JOB_MODULE,
      "CANCELLED file=" + detail::safe_log_text(batch.files[stopped_at].filename().native()) +
          " files_left=" + std::to_string(batch.files.size() - stopped_at));
}

// The job report, written after the job-log copy so that the history generation
// that follows records it.
detail::WrittenReport write_report(const detail::Batch& batch, std::time_t job_start,
                                   double seconds, const JobOptions& options) {
  // Needs a batch with report records; the caller checks that. The facts are filled in this late
  // because the end time and the sender's counts are known only once the batch has been filed.
  report::JobFacts& facts = batch.report->facts();
  facts.client = options.request.client_tag;
  facts.project = options.request.project_tag;
  if (batch.sender != nullptr) {
    const SenderListCounts& counts = batch.sender->lists().counts();
    facts.sender = report::SenderSummary{counts.matched, counts.files};
  }
  for (const detail::Destination& mirror : batch.destinations.subspan(1)) {
    facts.mirrors.push_back(mirror.project_root);
  }
  facts.start = job_start;
  // Start and end are wall-clock times for the reader, while the duration comes from the steady
  // clock. A clock set during the job can therefore make the two disagree.
  facts.end = std::time(nullptr);
  facts.seconds = seconds;
  // The phase callback may be empty, so it is tested at each call.
  const auto progress = [&options](std::size_t done, std::size_t total) {
    if (options.phase) options.phase(JobPhase::writing_report, done, total);
  };
  const JobContext& job = batch.job;
  const detail::Destination& project = batch.project();
  return detail::write_report_step({job.runtime_root, project.project_root, job.stamp, job.exec_id,
                                    options.request.environment.report},
                                   facts, project.checked, progress, options.stop,
                                   options.request.environment.media_reader);
}

// Copies the job log into a destination's logs and records the copy there.
void copy_job_log(const detail::Batch& batch, const detail::Destination& destination) {
  detail::CheckedFiling* const checked = destination.checked;
  const std::optional<CopiedFile> log_copy = detail::copy_job_log_to_project_logs(
      batch.job.runtime_root, batch.job.job_filename, destination.project_root,
      checked != nullptr ? checked->check() : nullptr);
  // Recorded only when a copy was made and the destination keeps a history. The record has to
  // exist before write_job_history() runs for this destination.
  if (checked != nullptr && log_copy) checked->record_copy(destination.project_root, *log_copy);
}

// The report's files, written into the project folder's logs, copied into a
// mirror's (and recorded there): each destination holds the whole report.
detail::WrittenReport copy_report(const detail::WrittenReport& written,
                                  const detail::Destination& mirror) {
  detail::WrittenReport copied;
  const auto copy_one = [&mirror](const fs::path& file) {
    detail::CheckedFiling* const checked = mirror.checked;
    const CopiedFile copy = copy_file_replacing(
        file, mirror.project_root / detail::PROJECT_LOGS_FOLDER / file.filename(),
        checked != nullptr ? checked->check() : nullptr);
    if (checked != nullptr) checked->record_copy(mirror.project_root, copy);
    return copy.path;
  };
  // Each part is copied only if it was written, so a job without a report passes through here and
  // copies nothing.
  if (written.html) copied.html = copy_one(*written.html);
  if (written.pdf) copied.pdf = copy_one(*written.pdf);
  return copied;
}

// What closing a batch left on each destination, in the batch's order.
struct BatchClosing {
  std::vector<detail::HistoryOutcome> histories;
  std::vector<detail::WrittenReport> reports;
};

// The closing lines and the log copies come even after a failure; a failure of
// a log copy replaces the one that was propagating. The histories come last, as
// they record the job-log copy (and the report), and are written even when a
// failure propagates. A job that is failing writes no report: nothing would
// name it. A report's copy onto a mirror that fails fails nothing, as the
// report itself does not: the system log says why.
BatchClosing close_batch(const detail::Batch& batch, const detail::FileCounts& counts,
                         std::exception_ptr& failure,
                         const std::function<detail::WrittenReport()>& report) {
  // Comes before the log copies, so that each copied log holds its own JOB_END line.
  write_job_end(batch.job, counts);
  std::exception_ptr log_copy_failure;
  for (const detail::Destination& destination : batch.destinations) {
    // A failure on one destination does not keep the others from getting their copy. It is
    // gathered in a variable of its own, since this one, unlike later failures elsewhere, has to
    // replace the failure already there.
    keeping_first_failure(log_copy_failure, [&] { copy_job_log(batch, destination); });
  }
  if (log_copy_failure) failure = log_copy_failure;
  BatchClosing closing;
  // One entry per destination even when no report is written, so that run_batch() can use the same
  // index for destinations, reports and histories.
  closing.reports.resize(batch.destinations.size());
  // Tested after the log copies, so a failed log copy also means no report.
  if (!failure) closing.reports.front() = report();
  for (std::size_t at = 1; at < batch.destinations.size(); ++at) {
    try {
      // If this throws, the mirror's entry stays empty and the result names no report for that
      // mirror.
      closing.reports[at] = copy_report(closing.reports.front(), batch.destinations[at]);
    } catch (const std::exception& error) {
      sorvane::log("WARNING", JOB_MODULE,
                   "JOB_REPORT_NOT_COPIED mirror=" +
                       detail::safe_log_text(batch.destinations[at].project_root.native()) +
                       " reason=" + detail::safe_log_text(error.what()),
                   batch.job.runtime_root);
    }
  }
  for (const detail::Destination& destination : batch.destinations) {
    // A destination without a check gets an empty outcome instead of being left out, which keeps
    // the histories in step with the destinations.
    closing.histories.push_back(destination.checked == nullptr
                                    ? detail::HistoryOutcome{}
                                    : detail::write_job_history(batch.job, *destination.checked,
                                                                destination.project_root,
                                                                batch.batch_hash));
  }
  return closing;
}

// What the job says it filed is on the disk before it says so: one flush of each
// destination's file system for the whole batch, the destinations at once. A
// backup made by a rename lies on the project's file system too; a move across
// file systems flushed its own copy.
void flush_destinations(const detail::Batch& batch) {
  if (batch.destinations.size() == 1) {
    flush_file_system(batch.project().project_root);
    return;
  }
  // One slot per destination: each thread writes its own element, so no lock is needed.
  std::vector<std::exception_ptr> failures(batch.destinations.size());
  {
    // The inner block is what waits: leaving it destroys the jthreads, which joins them. Without
    // it the failures below would be read while threads may still be writing them.
    std::vector<std::jthread> flushing;
    for (std::size_t at = 0; at < batch.destinations.size(); ++at) {
      // The index is captured by value, because the loop goes on changing its own while the thread
      // runs.
      flushing.emplace_back([&, at] {
        try {
          flush_file_system(batch.destinations[at].project_root);
        } catch (...) {
          failures[at] = std::current_exception();
        }
      });
    }
  }
  // Only one failure can be thrown on. In the batch's order, the project folder's comes before a
  // mirror's.
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// history and report must be the entries at this destination's own index; the caller picks them.
MirrorResult mirror_result(const fs::path& mirror, const detail::Destination& destination,
                           const detail::HistoryOutcome& history,
                           const detail::WrittenReport& report) {
  MirrorResult result;
  result.mirror = mirror.string();
  result.project_root = destination.project_root.string();
  result.manifest = history.manifest;
  result.history_error = history.error;
  if (report.html) result.report = report.html->string();
  if (report.pdf) result.report_pdf = report.pdf->string();
  return result;
}

JobResult batch_result(const detail::Batch& batch, const detail::BatchEnd& end,
                       const detail::HistoryOutcome& history) {
  // Only a stop makes the status cancelled. Files that failed leave it ok and show up in the fail
  // count and the causes.
  JobResult result = outcome_only(batch.job, end.stopped_at ? JobStatus::cancelled : JobStatus::ok);
  result.ok = end.counts.filed;
  result.fail = end.counts.failed;
  result.failures = end.counts.causes.causes();
  result.batch_hash = batch.batch_hash;
  const detail::Destination& project = batch.project();
  result.project_root = project.project_root.string();
  if (project.checked != nullptr) {
    result.copy_check = std::string(mhl::element_name(project.checked->format()));
  }
  result.manifest = history.manifest;
  result.history_error = history.error;
  return result;
}

JobResult run_batch(const JobContext& job, const FileList& files, std::vector<std::uint64_t> sizes,
                    const JobOptions& options) {
  const JobPaths& paths = options.request.paths;
  const CopyCheckChoice& choice = options.request.environment.copy_check;
  const std::string batch_hash = detail::short_hash(files);
  const std::time_t job_start = std::time(nullptr);
  const auto steady_start = std::chrono::steady_clock::now();
  // Made before the running mark, which names this folder, and before the mirrors, which take its
  // name.
  const fs::path project_root = make_project_folder(options.request);
  const std::vector<fs::path>& mirrors = options.request.environment.mirrors;
  std::vector<fs::path> mirror_roots;
  for (const fs::path& mirror : mirrors) {
    // The same folder name on each mirror is what lets mend_interrupted_job() find the batch there
    // after a cut.
    mirror_roots.push_back(detail::make_mirror_folder(mirror, project_root.filename()));
  }
  // Set before the first copy and held to the end of this function. A later job that finds the
  // mark mends this project folder, using the hash format noted here; no format means the copies
  // were not recorded.
  const detail::RunningMark running(
      paths.system_dir,
      {project_root, job.ingest_dir, choice.enabled ? std::optional(choice.format) : std::nullopt});
  std::optional<detail::CheckedFiling> checked;
  // A deque builds its elements in place and does not move them as it grows, so the pointers the
  // destinations take to them below stay good.
  std::deque<detail::CheckedFiling> mirror_checks;
  if (choice.enabled) {
    checked.emplace(choice.format, job.ingest_dir, paths.system_dir, job_start,
                    options.hooks.write_fault);
    for (std::size_t at = 0; at < mirrors.size(); ++at) {
      mirror_checks.emplace_back(choice.format, job.ingest_dir, paths.system_dir, job_start,
                                 options.hooks.write_fault);
    }
  }
  std::optional<detail::ReportRecords> report;
  // Built only when some form of report is wanted. It is filled as files are filed, so it has to
  // exist before file_batch() runs.
  if (options.request.environment.report.any()) {
    report.emplace(choice.enabled ? std::optional(choice.format) : std::nullopt, paths.system_dir,
                   options.request.environment.media_reader);
  }
  // The lists are read before the first copy, so that each listed file is held
  // to its sender's hash on the one read its copy makes.
  std::optional<detail::SenderLists> sender_lists;
  std::optional<detail::SenderCheck> sender;
  if (options.request.environment.sender_lists) {
    sender_lists.emplace(files);
    // The lists object is kept even if it found none, because its start lines are still logged.
    // The check is made only when there is a list to hold files to.
    if (sender_lists->any()) {
      sender.emplace(*sender_lists, checked ? checked->check() : nullptr,
                     checked ? std::optional(choice.format) : std::nullopt);
    }
  }
  // The project folder comes first and mirror number i stands at i + 1. The results at the end of
  // this function are picked by that offset.
  std::vector<detail::Destination> destinations{{project_root, checked ? &*checked : nullptr}};
  for (std::size_t at = 0; at < mirror_roots.size(); ++at) {
    destinations.push_back({mirror_roots[at], checked ? &mirror_checks[at] : nullptr});
  }
  // The batch points into the locals above, so they must outlive it, and destinations must not
  // grow from here on.
  const detail::Batch batch{job,
                            destinations,
                            files,
                            batch_hash,
                            options.hooks,
                            report ? &*report : nullptr,
                            sender ? &*sender : nullptr};

  write_batch_start(batch);
  if (sender_lists) write_sender_lists(job, *sender_lists);
  // The sizes are moved away here and must not be read afterwards.
  detail::BatchProgress progress(std::move(sizes), options.progress, options.bytes);
  // Lets a display show the total before the first file is done.
  if (options.progress) options.progress(0, files.size());
  const detail::BatchEnd end = detail::file_batch(batch, options.stop, progress);
  // Stands outside keeping_first_failure(): whatever it throws leaves this function at once, with
  // no closing lines, log copies or histories written.
  detail::require_drives(job);

  // An exception that escaped the filing arrives as a value, so the batch can still be closed
  // before it is thrown on. The summary lines below are written only while nothing has failed.
  std::exception_ptr failure = end.escaped;
  if (end.stopped_at && !failure)
    keeping_first_failure(failure, [&] { write_stop(batch, *end.stopped_at); });
  if (sender && !failure) keeping_first_failure(failure, [&] { write_sender_counts(batch); });
  if (end.counts.shared_extents > 0 && !failure) {
    keeping_first_failure(failure, [&] { write_shared_extents(job, end.counts.shared_extents); });
  }
  // Comes before close_batch(), which writes JOB_END, and is tried even after a failure, because
  // the histories written there speak for the files filed so far.
  if (checked) keeping_first_failure(failure, [&] { flush_destinations(batch); });
  // Measured before the closing, so the time for log copies, report and histories is not in it.
  // The report and the result are given this same value.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - steady_start).count();
  // close_batch() calls this only if nothing has failed. A batch that filed no file gets an empty
  // report, and then nothing is copied to the mirrors.
  const BatchClosing closing = close_batch(batch, end.counts, failure, [&] {
    if (report && report->any_filed()) return write_report(batch, job_start, seconds, options);
    return detail::WrittenReport{};
  });
  // Thrown only now that logs and histories are written; the caller then gets the failure and no
  // result.
  if (failure) std::rethrow_exception(failure);
  // What the job says it did is on the disk before it says so (and before its
  // running mark goes).
  detail::flush_job_logs(job);

  JobResult result = batch_result(batch, end, closing.histories.front());
  const detail::WrittenReport& report_paths = closing.reports.front();
  if (report_paths.html) result.report = report_paths.html->string();
  if (report_paths.pdf) result.report_pdf = report_paths.pdf->string();
  for (std::size_t at = 0; at < mirrors.size(); ++at) {
    // The mirror's own path sits at index at, while its destination, history and report sit one
    // further, behind the project's.
    result.mirrors.push_back(mirror_result(mirrors[at], destinations[at + 1],
                                           closing.histories[at + 1], closing.reports[at + 1]));
  }
  result.seconds = seconds;
  result.bytes = end.counts.filed_bytes;
  if (sender) result.sender_lists = sender_lists->counts();
  return result;
}

// The runtime tree's folders, made again if they were removed since start-up.
void make_runtime_folders(const JobPaths& paths) {
  for (const fs::path* folder : {&paths.ingest_dir, &paths.processed_dir, &paths.system_dir}) {
    fs::create_directories(*folder);
  }
}

}  // namespace

JobEnvironment read_job_environment() {
  JobEnvironment environment{copy_check_from_environment(), detail::report_from_environment(),
                             media_reader::find_media_reader(),
                             detail::sender_lists_from_environment(),
                             detail::mirrors_from_environment()};
  // Part of reading the environment, so the caller has to look at job_settings() only after this
  // function.
  reload_settings();
  // The first local time conversion reads TZ; later ones in the job do not.
  ::tzset();
  return environment;
}

JobRequest make_job_request() {
  // Must stay ahead of job_settings(), because it reloads the settings.
  JobEnvironment environment = read_job_environment();
  const JobSettings& module = job_settings();
  auto [client, project] = module.tags();
  return {module.paths(), std::move(client), std::move(project), std::move(environment)};
}

namespace {

// The order here carries the rules: nothing in the tree is mended or scanned without the lock,
// mending ends before the scan, and the refusals come before run_batch() makes its first folder.
// The locals are destroyed in reverse, so the lock is let go after the drive watch and the file in
// hand, and before the log files are no longer held open.
JobResult run_job(const JobOptions& options) {
  const KeepLogFilesOpen logs_open_until_the_end;
  const JobPaths& paths = options.request.paths;
  // Ahead of the lock, which is taken in system_dir and so needs that folder to exist.
  make_runtime_folders(paths);
  const detail::JobLock lock = lock_runtime_tree(paths);
  DriveWatch drives({paths.runtime_root, paths.processed_dir});
  // A job killed mid-file left copies of files that are still in 00_INGEST.
  detail::FileInHand in_hand(paths.system_dir);
  // These lines and those of the mending go to the system log, as this job has no job log until
  // its context is made below.
  for (const std::string& recovered : in_hand.recover()) {
    sorvane::log("WARNING", JOB_MODULE, recovered, paths.runtime_root);
  }
  // A job cut short by a power cut or a pulled drive may have named copies whose
  // bytes never reached the disk.
  if (const std::optional<detail::RunningJob> cut =
          detail::RunningMark::read(paths.system_dir, paths.processed_dir, paths.ingest_dir)) {
    for (const std::string& mended : detail::mend_interrupted_job(
             *cut, paths.system_dir, std::time(nullptr), options.request.environment.mirrors)) {
      sorvane::log("WARNING", JOB_MODULE, mended, paths.runtime_root);
    }
    // Reached only when the mending returned. If it threw, the mark stays and the next job mends
    // again.
    detail::RunningMark::clear(paths.system_dir);
  }

  const ScanResult scan = scan_ingest_folder(paths.ingest_dir);
  JobContext job = new_job_context(paths, in_hand);
  // The context points to locals of this function, which works because the batch runs entirely
  // within this call.
  job.drives = &drives;
  // Both cases end before the write, room and mirror checks, so an empty ingest folder on a
  // read-only card is reported as empty, not refused. Neither makes a project folder.
  if (scan.blocked || scan.files.empty()) {
    const JobResult result = scan.blocked ? run_blocked(job, scan) : run_empty(job);
    detail::flush_job_logs(job);
    return result;
  }
  detail::require_writable_ingest(paths);
  // Measured once, for the room check, the mirrors and the progress display alike.
  std::vector<std::uint64_t> sizes = detail::measure_file_sizes(scan.files);
  detail::require_batch_room(paths, scan.files, sizes);
  const std::vector<fs::path>& mirrors = options.request.environment.mirrors;
  detail::require_usable_mirrors({paths, mirrors, scan.files, sizes});
  // Watched only once require_usable_mirrors() has let them through, and before the first copy
  // goes to them.
  for (const fs::path& mirror : mirrors) drives.watch(mirror);
  return run_batch(job, scan.files, std::move(sizes), options);
}

}  // namespace

// Exactly one of result, refusal and failure is set on return. A refusal is caught first and kept
// apart, as it means the job declined to start filing and not that something broke on the way.
JobOutcome run(const JobOptions& options) {
  JobOutcome outcome;
  try {
    outcome.result = run_job(options);
  } catch (const detail::JobRefused& refused) {
    outcome.refusal = refused.refusal;
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  return outcome;
}

JobOutcome run(const ProgressCallback& progress_cb, std::stop_token stop,
               const ByteProgressCallback& bytes_cb, const PhaseCallback& phase_cb) {
  // The request is built before the other run() is entered, so an exception from reading the
  // settings reaches the caller directly and not through JobOutcome::failure.
  return run(JobOptions{make_job_request(), progress_cb, std::move(stop), bytes_cb, {}, phase_cb});
}

}  // namespace sorvane
