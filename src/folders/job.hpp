#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "folders/copy_check_choice.hpp"
#include "folders/job_outcome.hpp"
#include "folders/job_settings.hpp"
#include "report/job_report.hpp"

namespace sorvane {

using ProgressCallback = std::function<void(std::size_t current, std::size_t total)>;

// Told how many bytes of the batch have been copied into the project folder and
// how many the batch holds (the files' sizes when the job started): after every
// chunk of a copy, and once per file when it is done, filed or failed, just
// before the per-file progress report.
using ByteProgressCallback =
    std::function<void(std::uint64_t bytes_done, std::uint64_t bytes_total)>;

// The steps after filing that the front ends show. The job tells each with its own
// progress: (files read, files filed) while it writes the report.
enum class JobPhase { writing_report };
using PhaseCallback = std::function<void(JobPhase phase, std::size_t done, std::size_t total)>;

// What a job takes from the process environment. The window rewrites the tag
// variables on the UI thread while a job may run, so the environment is read by
// the thread that starts a job, before the job's own thread starts, and never by
// the job.
struct JobEnvironment {
  CopyCheckChoice copy_check;
  // KELM_REPORT: html, pdf, both (the default) or off.
  report::ReportFormats report;
  // The program the report reads media with (media_reader::find_media_reader:
  // KELM_MEDIA_READER, else the one installed with the program).
  std::filesystem::path media_reader;
  // KELM_SENDER_LISTS=off files the hash lists a batch brought as plain files.
  bool sender_lists = true;
  // KELM_MIRRORS: the mirror folders, separated by ':' as PATH is (empty parts
  // left out); each gets MIRROR/{project folder name}/. The launcher's --mirror
  // and the window's own list replace it.
  std::vector<std::filesystem::path> mirrors;
};

// Reads KELM_VERIFY, KELM_HASH, KELM_REPORT, KELM_SENDER_LISTS, KELM_MIRRORS and KELM_MEDIA_READER
// (a value that names no choice throws InvalidCopyCheckChoice), rebuilds the current settings
// record, and settles the local time zone the job's time stamps use.
JobEnvironment read_job_environment();

// Everything one job works from, fixed when it starts: the folders of the
// runtime tree the job module was set up with, the two tags (read once, here:
// the front end may rewrite them while the job runs) and the environment's
// choices.
struct JobRequest {
  JobPaths paths;
  std::string client_tag;
  std::string project_tag;
  JobEnvironment environment;
};

// The request for a job started now, on the calling thread: the job module's
// paths and live tags, and read_job_environment().
JobRequest make_job_request();

// Stand-ins, in tests, for what may happen to a batch's files while a job runs.
// Empty in the program.
struct JobTestHooks {
  // Called between a file's category copy and its move into the backup, with the
  // ingest file's path; tests change the file there.
  std::function<void(const std::filesystem::path& ingest_file)> between_copy_and_move;
  // Called with each buffer a checked copy is about to write and its offset in
  // the file, after its bytes were fed to the check; it may change the bytes.
  std::function<void(std::span<char> bytes, std::uint64_t offset)> write_fault;
};

struct JobOptions {
  JobRequest request;
  ProgressCallback progress;
  std::stop_token stop;
  ByteProgressCallback bytes;
  JobTestHooks hooks;
  PhaseCallback phase;
};

// Files the whole ingest folder into a new project folder, and says how that
// ended (see JobOutcome); it throws nothing. A stop request is honoured between
// files and inside a file's category copy: the file in hand stays in 00_INGEST,
// no copy of it remains, and the result's status is cancelled, after the closing
// lines. Once a file's copy is made, its move into the backup is finished before
// the stop is honoured. Only one job at a time files from a runtime tree; another
// is refused (AnotherJobRunning), and so is a batch that does not fit
// (NotEnoughRoom), before anything is touched.
//
// Unless the environment turned copy checks off, every copy is checked before it
// is published (a copy that does not hold its source's bytes fails the file with
// checksum_mismatch), the project's file system is flushed once before JOB_END,
// and after the job-log copy a generation recording every file placed is added
// to the project folder's ascmhl/ history. The job reads nothing from the
// process environment.
//
// Unless the request turned the report off, a job that filed at least one
// file writes its report into the project's logs after the job-log copy (and
// before the history, which records it). A report that cannot be written fails
// nothing: the system log says why. A stop requested while it is written lists
// the files not yet read without their media facts.
JobOutcome run(const JobOptions& options);

// Makes the request on the calling thread (see make_job_request: a bad choice
// throws before anything is touched), then runs the job there.
JobOutcome run(const ProgressCallback& progress_cb = {}, std::stop_token stop = {},
               const ByteProgressCallback& bytes_cb = {}, const PhaseCallback& phase_cb = {});

}  // namespace sorvane
