#include "mhl/verify.hpp"

#include <algorithm>
#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include "mhl/file_hash.hpp"
#include "mhl/file_reading.hpp"
#include "mhl/folder_check.hpp"
#include "mhl/generation_builder.hpp"
#include "mhl/hash_text.hpp"
#include "mhl/history.hpp"
#include "mhl/project_files.hpp"
#include "mhl/read_ahead.hpp"

namespace sorvane::mhl {
namespace {

// A cold read of a small file waits on the disk far longer than it takes to hash:
// many reads in flight keep the disk busy, and a disk answers many small reads at
// once far sooner than a few (16 threads is where more stopped helping; see
// docs/benchmarks/). Large files are read a few at a time, so that a disk that seeks
// between them does not read many streams at once.
constexpr unsigned READING_THREADS = 16;
constexpr std::size_t READ_WINDOW = 512;
constexpr std::uint64_t LARGE_FILE = std::uint64_t{8} << 20;
constexpr unsigned LARGE_FILES_AT_ONCE = 4;
// Each read lands in a buffer small enough to be still in the core's cache when it
// is hashed, as a checked copy's chunks are; the kernel's read-ahead from the disk
// does not depend on the size of the reads.
constexpr std::size_t READ_SIZE = std::size_t{128} << 10;

std::string labelled(const HashValue& value) {
  return std::string(element_name(value.format)) + " " + value.value;
}

std::string labelled(HashFormat format, const Digest& digest) {
  return std::string(element_name(format)) + " " + hash_text(format, digest);
}

// check_history() returns at once when the folder is absent, so that case gives a single line; the
// other problems can appear together.
std::vector<std::string> history_problem_lines(const HistoryCheck& history) {
  std::vector<std::string> lines;
  if (!history.has_history_folder) lines.push_back("no ascmhl history in the folder");
  if (history.has_history_folder && !history.has_chain) lines.push_back("no chain file");
  if (!history.chain_problem.empty()) lines.push_back(history.chain_problem);
  for (const auto& name : history.missing_generations) {
    lines.push_back("generation missing: " + name);
  }
  for (const auto& name : history.c4_mismatches) {
    lines.push_back("generation does not match its C4: " + name);
  }
  for (const auto& line : history.unreadable) lines.push_back("generation cannot be read: " + line);
  return lines;
}

// The result phrase: a generation that cannot be read is said to be that, even
// though it shares its exit status with one that does not match its C4.
std::string result_phrase(VerifyStatus status, const HistoryCheck& history) {
  if (status == VerifyStatus::generation_mismatch && history.c4_mismatches.empty()) {
    return "a generation cannot be read";
  }
  return std::string(describe(status));
}

// The order of the tests decides which problem names the outcome: a missing generation together
// with an unreadable one gives generation_missing (33), not generation_mismatch (31). An empty
// result leaves the verdict to the files.
std::optional<VerifyStatus> history_status(const HistoryCheck& history) {
  if (!history.has_history_folder) return VerifyStatus::no_history;
  if (!history.has_chain || !history.chain_problem.empty()) return VerifyStatus::no_chain;
  if (!history.missing_generations.empty()) return VerifyStatus::generation_missing;
  if (!history.c4_mismatches.empty() || !history.unreadable.empty()) {
    return VerifyStatus::generation_mismatch;
  }
  return std::nullopt;
}

// Regular files under the project folder that no generation records; the walk
// ends early once stop is requested.
std::vector<std::filesystem::path> files_not_recorded(const VerificationPlan& plan,
                                                      const std::stop_token& stop) {
  std::vector<std::filesystem::path> found;
  each_project_file(plan.project,
                    [&](const std::filesystem::directory_entry&, std::string_view relative) {
                      if (!plan.recorded.find(relative)) found.emplace_back(relative);
                      return !stop.stop_requested();
                    });
  std::ranges::sort(found);
  return found;
}

// Adds the verdict on the recorded file at place to the report and the builder,
// and its digests to the folder check.
void judge_file(std::size_t place, const FileReading& reading, VerifyReport& report,
                GenerationBuilder& builder, FolderCheck& folders) {
  const RecordedFile& file = reading.file;
  if (!reading.present) {
    report.missing.push_back(file.path);
    return;
  }
  if (file.hashes.empty()) {
    report.failed.push_back({file.path, "none", "only ever recorded as failed"});
    return;
  }
  if (!reading.error.empty()) {
    report.failed.push_back({file.path, labelled(file.hashes.front()), reading.error});
    return;
  }
  const std::vector<HashFormat>& formats = reading.formats;
  const std::vector<Digest>& digests = reading.digests;
  folders.add_recorded_file(place, formats, digests);
  bool all_equal = true;
  for (std::size_t i = 0; i < file.hashes.size(); ++i) {
    const auto expected = digest_of_text(formats[i], file.hashes[i].value);
    if (!expected || !(*expected == digests[i])) {
      all_equal = false;
      report.failed.push_back(
          {file.path, labelled(file.hashes[i]), labelled(formats[i], digests[i])});
      break;
    }
  }
  if (all_equal) ++report.verified;
  const HashAction action = all_equal ? HashAction::verified : HashAction::failed;
  for (std::size_t i = 0; i < file.hashes.size(); ++i) {
    builder.add_file(file.path, reading.size, reading.modification_time, formats[i], digests[i],
                     action);
  }
}

// A file never recorded still counts in its folder's hashes: they describe the
// folder as it is. One that cannot be read is left out (it is listed as new).
void hash_for_folders(const std::filesystem::path& project, const std::filesystem::path& file,
                      FolderCheck& folders) {
  try {
    folders.add_file(file, folders.formats(), hash_file(project / file, folders.formats()));
  } catch (const std::system_error&) {
  }
}

// Used when the history itself is in order. The first list with something in it decides, so one
// missing file and one changed folder give files_missing (10), while a failed file gives
// hash_mismatch (11) whatever else was found.
VerifyStatus files_status(const VerifyReport& report) {
  if (!report.failed.empty()) return VerifyStatus::hash_mismatch;
  if (!report.new_files.empty()) return VerifyStatus::files_not_in_history;
  if (!report.missing.empty()) return VerifyStatus::files_missing;
  if (!report.changed_folders.empty()) return VerifyStatus::hash_mismatch;
  return VerifyStatus::all_match;
}

// The report of a verification that a stop ended: what was found so far, and
// nothing added to the history.
void end_stopped(VerifyReport& report, const VerifyProgress& progress,
                 std::optional<VerifyStatus> history_verdict) {
  report.stopped = true;
  report.status = history_verdict.value_or(files_status(report));
  report.files_done = progress.files_done;
  report.bytes_done = progress.bytes_done;
  report.result = "stopped before the end";
  report.generation_not_written = "the verification was stopped; nothing was added to the history";
}

}  // namespace

std::string_view describe(VerifyStatus status) {
  switch (status) {
    case VerifyStatus::all_match:
      return "all files match";
    case VerifyStatus::files_missing:
      return "recorded files are missing";
    case VerifyStatus::hash_mismatch:
      return "a hash differs";
    case VerifyStatus::files_not_in_history:
      return "files not in the history";
    case VerifyStatus::no_history:
      return "no ascmhl history";
    case VerifyStatus::generation_mismatch:
      return "a generation does not match its C4";
    case VerifyStatus::no_chain:
      return "no chain file";
    case VerifyStatus::generation_missing:
      return "a generation named in the chain is missing";
  }
  return "";
}

VerificationPlan plan_verification(const std::filesystem::path& project) {
  // The files' entries are read from the disk while the history is: a cold open
  // waits on the disk for them. Ended once the history is read, when the files'
  // own readers take over. Only a help: without a thread for it, none.
  std::jthread looking_up;
  try {
    looking_up = std::jthread(
        [&project](const std::stop_token& stop) { look_up_every_file(project, stop); });
  } catch (const std::system_error&) {
  }
  VerificationPlan plan;
  plan.project = project;
  plan.history = check_history(project, [&plan](Generation&, const EachHashEntry& entries) {
    entries([&plan](const HashEntry& entry) { plan.recorded.add(entry); });
    plan.recorded.finish();
  });
  return plan;
}

VerifyReport run_verification(const VerificationPlan& plan, const VerifyOptions& options,
                              const std::stop_token& stop) {
  VerifyReport report;
  report.history_problems = history_problem_lines(plan.history);
  const std::optional<VerifyStatus> history_verdict = history_status(plan.history);
  if (history_verdict == VerifyStatus::no_history) {
    report.status = VerifyStatus::no_history;
    report.result = describe(report.status);
    report.generation_not_written = "there is no history to add to";
    return report;
  }

  const std::time_t start = options.start != 0 ? options.start : std::time(nullptr);
  // The entries' text is made as the files are judged, while others are still read.
  GenerationBuilder builder(Process::in_place, options.tool_version, start, {},
                            GenerationBuilder::Keeping::text);
  FolderCheck folders(plan.history.generations, plan.recorded);
  const RecordedFileIndex& recorded = plan.recorded;
  VerifyProgress progress;
  progress.files_total = recorded.size();
  progress.bytes_total = recorded.total_size();
  progress.next_file = recorded.size() > 0 ? recorded.path(0) : std::string_view();
  report.files_total = progress.files_total;
  report.bytes_total = progress.bytes_total;
  if (options.on_progress) options.on_progress(progress);
  // The folder is walked for files never recorded while the recorded ones are read.
  std::future<std::vector<std::filesystem::path>> not_recorded =
      std::async(std::launch::async, [&plan, &stop] { return files_not_recorded(plan, stop); });
  {
    // Once stopped, the files in flight end before their next read, and those not
    // started end before their first, so the threads are joined at once.
    ReadAhead<FileReading> ahead(recorded.size(),
                                 [&](std::size_t i, std::span<char> buffer) {
                                   return read_recorded_file(plan.project, recorded.file(i),
                                                             folders.formats(), buffer, stop);
                                 },
                                 READING_THREADS, READ_WINDOW, READ_SIZE,
                                 {[&recorded](std::size_t i) {
                                    // A file whose entry gives no size may be of any size.
                                    const std::optional<std::uint64_t> size =
                                        recorded.recorded_size(i);
                                    return !size || *size > LARGE_FILE;
                                  },
                                  LARGE_FILES_AT_ONCE});
    for (std::size_t i = 0; i < recorded.size(); ++i) {
      if (stop.stop_requested()) break;
      const FileReading reading = ahead.take(i);
      if (reading.stopped) break;
      judge_file(i, reading, report, builder, folders);
      ++progress.files_done;
      progress.bytes_done += reading.file.size.value_or(0);
      progress.next_file = i + 1 < recorded.size() ? recorded.path(i + 1) : std::string_view();
      if (options.on_progress) options.on_progress(progress);
    }
  }
  report.new_files = not_recorded.get();
  if (stop.stop_requested()) {
    end_stopped(report, progress, history_verdict);
    return report;
  }
  for (const auto& file : report.new_files) {
    if (stop.stop_requested()) {
      end_stopped(report, progress, history_verdict);
      return report;
    }
    hash_for_folders(plan.project, file, folders);
  }
  if (const auto now = folders.compare(plan.project, report)) {
    builder.set_folder_hashes(folders.written_format(), *now);
  }
  report.status = history_verdict.value_or(files_status(report));
  report.result = result_phrase(report.status, plan.history);
  report.files_done = progress.files_done;
  report.bytes_done = progress.bytes_done;

  if (history_verdict) {
    report.generation_not_written = "the history has problems; nothing was added to it";
    return report;
  }
  try {
    report.generation_written = write_generation(plan.project, std::move(builder)).path;
  } catch (const HistoryError& error) {
    report.generation_not_written = error.what();
  }
  return report;
}

}  // namespace sorvane::mhl
