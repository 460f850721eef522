/*
 * Turns the outcome of a job into the texts people read: a result box, a console message and a
 * one-line notice. The three outcome functions test in the same order, refusal, then failure, then
 * how the job ended, because the result describes a run only when the first two are absent. Box
 * and notice texts come mostly from the message catalogue through tr(), while the console texts
 * are largely fixed English. A finished job is first reduced to a FinishedRun, which the box and
 * the notice share.
 */
#include "front/run_outcome_text.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <variant>

#include "core/error_catalog.hpp"
#include "core/failure_kind.hpp"
#include "core/messages.hpp"
#include "front/run_failure.hpp"
#include "front/terminal_text.hpp"

namespace sorvane {

namespace {

// The blocked message names at most this many folders and gives the number of the others.
constexpr std::size_t LISTED_FOLDERS = 5;

// Keeps a name or cause from breaking the layout: a newline in a file name would otherwise start a
// line of its own. The cast matters where char is signed, since the bytes of UTF-8 letters would
// be negative there and be replaced as well.
std::string one_line(std::string name) {
  std::replace_if(
      name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
  return name;
}

// Absent counts become 0 and absent texts become empty, which finished_box_text() takes as a sign
// to leave that paragraph out.
FinishedRun finished_run(const JobResult& result) {
  FinishedRun finished;
  finished.filed = result.ok.value_or(0);
  finished.failed = result.fail.value_or(0);
  finished.job_log = result.job_log;
  finished.project_folder = result.project_root.value_or(std::string());
  finished.checked_with = result.copy_check.value_or(std::string());
  if (result.sender_lists) {
    // Matched first, then files: the box text reads the pair in this order.
    finished.sender_lists = {result.sender_lists->matched, result.sender_lists->files};
  }
  for (const MirrorResult& mirror : result.mirrors) {
    finished.mirror_folders.push_back(mirror.project_root);
  }
  return finished;
}

// Why 00_INGEST cannot be written, as a person says it.
std::string write_refusal_cause(int error) {
  if (error == EROFS) return tr("ui.cause_read_only_file_system");
  if (error == EACCES || error == EPERM) return tr("ui.cause_no_write_permission");
  // Other errors keep the system's own wording, which does not pass through the catalogue.
  return std::strerror(error);
}

// Why a mirror folder cannot take the batch, as a person says it.
std::string mirror_refusal_cause(const MirrorRefused& refused) {
  switch (refused.problem) {
    case MirrorProblem::missing:
      return tr("ui.mirror_missing");
    case MirrorProblem::not_a_folder:
      return tr("ui.mirror_not_a_folder");
    case MirrorProblem::not_writable:
      // An error of 0 means there is no system error to word, so a general text is used instead of
      // strerror's text for success.
      return refused.error != 0 ? write_refusal_cause(refused.error) : tr("ui.mirror_not_writable");
    case MirrorProblem::not_enough_room:
      return tr("ui.mirror_no_room", {{"needed", size_text(refused.room.needed)},
                                      {"free", size_text(refused.room.free)}});
    case MirrorProblem::same_drive:
      return tr("ui.mirror_same_drive");
  }
  // Reached only by a value outside the enum, as each case above returns.
  return {};
}

// The same in the launcher's words.
std::string mirror_refusal_console_cause(const MirrorRefused& refused) {
  switch (refused.problem) {
    case MirrorProblem::missing:
      return refused.error != 0 ? std::strerror(refused.error) : "No such file or directory";
    case MirrorProblem::not_a_folder:
      return "Not a directory";
    case MirrorProblem::not_writable:
      return refused.error != 0 ? std::strerror(refused.error) : "cannot be written";
    case MirrorProblem::not_enough_room:
      // Exact byte counts here, where the window's text rounds them through size_text().
      return "the batch needs " + std::to_string(refused.room.needed) + " bytes, it has " +
             std::to_string(refused.room.free) + " bytes free";
    case MirrorProblem::same_drive:
      return "it lies inside the runtime tree or another destination";
  }
  return {};
}

// std::visit needs an overload for each kind of refusal, so a new kind has to be added here and in
// RefusalConsoleText before the code compiles. A refusal sets the first flag of the box, a failure
// in outcome_box_text() the second, and a cancelled job neither.
struct RefusalBox {
  ResultBoxText operator()(const AnotherJobRunning& running) const {
    return {true, false, tr("ui.job_running_title"), job_running_message(running.holder_pid)};
  }
  ResultBoxText operator()(const NotEnoughRoom& refused) const {
    return {true, false, get_error_box_title("ERR_NOT_ENOUGH_ROOM"),
            no_room_message(refused.room.needed, refused.room.free)};
  }
  ResultBoxText operator()(const IngestReadOnly& refused) const {
    return {true, false, get_error_box_title("ERR_INGEST_READ_ONLY"),
            get_error_ui_message("ERR_INGEST_READ_ONLY",
                                 {{"cause", write_refusal_cause(refused.error)}})};
  }
  ResultBoxText operator()(const MirrorRefused& refused) const {
    return {true, false, get_error_box_title("ERR_MIRROR_REFUSED"),
            get_error_ui_message("ERR_MIRROR_REFUSED", {{"mirror", refused.mirror.string()},
                                                        {"cause", mirror_refusal_cause(refused)}})};
  }
};

struct RefusalConsoleText {
  std::string operator()(const AnotherJobRunning& running) const {
    std::string text = "sorvane-cli: another job is filing from this runtime tree";
    // A pid of 0 or less stands for an unknown holder and is left out, as in
    // job_running_message().
    if (running.holder_pid > 0) text += " (pid " + std::to_string(running.holder_pid) + ")";
    return text + "; nothing was touched. Run again when it has finished.\n";
  }
  std::string operator()(const NotEnoughRoom& refused) const {
    return "sorvane-cli: the batch needs " + std::to_string(refused.room.needed) +
           " bytes on the file system of 10_PROCESSED, which has " +
           std::to_string(refused.room.free) +
           " bytes free; nothing was touched. Make room or file a smaller batch.\n";
  }
  std::string operator()(const IngestReadOnly& refused) const {
    return "sorvane-cli: " + refused.ingest_dir.string() + ": " + std::strerror(refused.error) +
           "; its files cannot be moved into the backup, so nothing was touched. Copy them into "
           "a writable 00_INGEST and run again.\n";
  }
  std::string operator()(const MirrorRefused& refused) const {
    return "sorvane-cli: " + terminal_safe(refused.mirror.string()) + ": " +
           mirror_refusal_console_cause(refused) +
           "; the mirror cannot take the batch, so nothing was touched.\n";
  }
};

// "  2 not_connected (Transport endpoint is not connected): A001.mov, A002.mov and
// 3 more", a line per cause.
std::string failure_lines(const std::vector<FailureCause>& causes) {
  std::string text;
  for (const FailureCause& cause : causes) {
    text +=
        "  " + std::to_string(cause.count) + " " + cause.err + " (" + one_line(cause.cause) + "):";
    for (std::size_t i = 0; i < cause.first_files.size(); ++i) {
      text += (i == 0 ? " " : ", ") + one_line(cause.first_files[i]);
    }
    // first_files may hold fewer names than count: a count of 5 with 2 names ends in "and 3 more".
    // The test also keeps the unsigned subtraction from wrapping when all are named.
    if (cause.count > cause.first_files.size()) {
      text += " and " + std::to_string(cause.count - cause.first_files.size()) + " more";
    }
    text += '\n';
  }
  return text;
}

// The catalogue's title and message of a batch the job did not file.
std::string not_filed_console_text(const char* code) {
  return get_error_box_title(code) + '\n' + get_error_ui_message(code) + '\n';
}

}  // namespace

// Builds the message from a first sentence and optional paragraphs, in a fixed order: project
// folder, mirrors, hash, lists. A single failed file is enough to turn the box into a warning.
ResultBoxText finished_box_text(const FinishedRun& run) {
  ResultBoxText box;
  box.warning = run.failed > 0;
  if (box.warning) {
    box.title = tr("ui.finished_with_failures_title");
    box.message = tr("ui.process_completed_with_failures", {{"ok", std::to_string(run.filed)},
                                                            {"fail", std::to_string(run.failed)},
                                                            {"job_log", run.job_log}});
  } else {
    box.title = tr("ui.finished");
    // Without a job log the plain sentence is used, so the text does not point to an empty path.
    box.message = run.job_log.empty()
                      ? tr("ui.process_completed")
                      : tr("ui.process_completed_with_job_log", {{"job_log", run.job_log}});
  }
  if (!run.project_folder.empty()) {
    box.message += "\n\n" + tr("ui.result_project_folder", {{"folder", run.project_folder}});
  }
  if (!run.mirror_folders.empty()) {
    std::string folders;
    for (const std::string& folder : run.mirror_folders) {
      folders += (folders.empty() ? "" : "\n") + one_line(folder);
    }
    box.message += "\n\n" + tr("ui.result_mirror_folders", {{"folders", folders}});
  }
  if (!run.checked_with.empty()) {
    box.message += "\n\n" + tr("ui.result_checked_with", {{"hash", run.checked_with}});
  }
  if (run.sender_lists) {
    // The lists' line sits directly under the hash line when there is one; otherwise a blank line
    // sets it apart as a paragraph of its own.
    box.message +=
        std::string(run.checked_with.empty() ? "\n\n" : "\n") +
        tr("ui.result_sender_lists", {{"matched", std::to_string(run.sender_lists->first)},
                                      {"files", std::to_string(run.sender_lists->second)}});
  }
  return box;
}

std::string cancelled_message(std::size_t filed) {
  return tr("ui.process_cancelled", {{"filed", std::to_string(filed)}});
}

std::string blocked_message(const std::vector<std::filesystem::path>& folders) {
  std::string message = get_error_ui_message("ERR_INGEST_HAS_FOLDERS");
  if (folders.empty()) return message;
  std::vector<std::string> names;
  for (const auto& folder : folders) names.push_back(one_line(folder.filename().string()));
  // Sorted so that the names shown do not depend on the order the folder was listed in. With 7
  // folders the first 5 by name are shown and the last line counts 2 more.
  std::sort(names.begin(), names.end());
  std::string listed;
  for (std::size_t i = 0; i < std::min(names.size(), LISTED_FOLDERS); ++i) {
    if (i > 0) listed += '\n';
    listed += names[i];
  }
  if (names.size() > LISTED_FOLDERS) {
    listed += '\n' + tr("ui.blocked_more_folders",
                        {{"count", std::to_string(names.size() - LISTED_FOLDERS)}});
  }
  return message + "\n\n" + tr("ui.blocked_folder_list", {{"names", listed}});
}

std::string job_running_message(long holder_pid) {
  if (holder_pid <= 0) return tr("ui.job_running_no_pid");
  return tr("ui.job_running", {{"pid", std::to_string(holder_pid)}});
}

ResultBoxText outcome_box_text(const JobOutcome& outcome) {
  if (outcome.refusal) return std::visit(RefusalBox{}, *outcome.refusal);
  // Has to come before the general failure, which a lost drive is as well: that text points to
  // error.log, where a lost drive is not reported.
  if (is_drive_gone(outcome.failure)) {
    return {false, true, std::string(RUN_FAILED_TITLE), drive_gone_message(outcome.failure)};
  }
  if (outcome.failure) {
    return {false, true, std::string(RUN_FAILED_TITLE), std::string(RUN_FAILED_MESSAGE)};
  }
  if (outcome.cancelled()) {
    return {false, false, tr("ui.cancelled_title"),
            cancelled_message(outcome.result.ok.value_or(0))};
  }
  return finished_box_text(finished_run(outcome.result));
}

// Gives the text with its line ends included, or an empty string when the job ended in order with
// no failure causes to list.
std::string outcome_console_text(const JobOutcome& outcome, const ConsoleContext& context) {
  if (outcome.refusal) return std::visit(RefusalConsoleText{}, *outcome.refusal);
  // A drive gone: no log to send the user to; the message names the drive.
  if (is_drive_gone(outcome.failure)) {
    return std::string(RUN_FAILED_TITLE) + "\n" + drive_gone_message(outcome.failure) + "\n";
  }
  if (outcome.failure) {
    // The pointer to error.log is added only when the caller says the report was written, so the
    // user is not sent to a file without it.
    return std::string(RUN_FAILED_TITLE) + "\n" + describe_failure(outcome.failure) +
           (context.error_report_written ? "\nCheck 90_LOGS/system/error.log for details.\n"
                                         : "\n");
  }
  switch (outcome.result.status) {
    case JobStatus::cancelled:
      return "sorvane-cli: interrupted by " + std::string(context.stop_signal) +
             "; the job stopped, files not yet filed stay in 00_INGEST\n";
    case JobStatus::ingest_folders_blocked:
      return not_filed_console_text("ERR_INGEST_HAS_FOLDERS");
    case JobStatus::nofiles:
      return not_filed_console_text("ERR_NO_FILES_IN_INGEST");
    case JobStatus::ok:
      // Only a job that ran to its end goes on to the failure list below; the other statuses have
      // returned their text.
      break;
  }
  const JobResult& result = outcome.result;
  if (result.failures.empty()) return {};
  return "sorvane-cli: " + std::to_string(result.fail.value_or(0)) +
         " files failed and stay in 00_INGEST (the job log has a FAIL line for each):\n" +
         failure_lines(result.failures);
}

std::string count_text(std::size_t count) {
  std::string digits = std::to_string(count);
  // Works from the right, so a dot put in does not shift the places still to come: 1234567 becomes
  // 1234.567 and then 1.234.567. Numbers of up to three digits stay as they are.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ".");
  return digits;
}

std::string run_notice_line(const FinishedRun& run) {
  if (run.failed == 0) return tr("ui.notice_filed", {{"ok", count_text(run.filed)}});
  return tr("ui.notice_filed_with_failures",
            {{"ok", count_text(run.filed)}, {"fail", count_text(run.failed)}});
}

std::string cancelled_notice_line(std::size_t filed) {
  return tr("ui.notice_cancelled", {{"ok", count_text(filed)}});
}

std::string failed_notice_line() { return tr("ui.notice_failed"); }

std::string outcome_notice_line(const JobOutcome& outcome) {
  // Takes the title of the refusal's box, so notice and box name it alike.
  if (outcome.refusal) return outcome_box_text(outcome).title;
  // A lost drive gets the same short line as other failures; the box and the console text tell
  // them apart.
  if (outcome.failure) return failed_notice_line();
  if (outcome.cancelled()) return cancelled_notice_line(outcome.result.ok.value_or(0));
  return run_notice_line(finished_run(outcome.result));
}

std::string size_text(std::uint64_t bytes) {
  static constexpr std::array<const char*, 3> UNITS = {"kB", "MB", "GB"};
  std::uint64_t scale = 1000;
  std::size_t unit = 0;
  // Moves up a unit while the value reaches 1000 of the present one and stops at GB, so
  // 2000000000000 bytes read "2000,0 GB". Values under 1000 bytes stay in kB: 512 gives "0,5 kB".
  while (unit + 1 < UNITS.size() && bytes >= scale * 1000) {
    scale *= 1000;
    ++unit;
  }
  // Integer tenths, rounded half up by adding half a unit first: 1250000 bytes give (12500000 +
  // 500000) / 1000000 = 13, shown as "1,3 MB". The unit is chosen before rounding, so 999960 bytes
  // read "1000,0 kB". The product with 10 has to fit 64 bits, which holds up to about 1.8 million
  // TB.
  const std::uint64_t tenths = (bytes * 10 + scale / 2) / scale;
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " " + UNITS[unit];
}

std::string no_room_message(std::uint64_t needed, std::uint64_t free) {
  return get_error_ui_message("ERR_NOT_ENOUGH_ROOM",
                              {{"needed", size_text(needed)}, {"free", size_text(free)}});
}

}  // namespace sorvane
