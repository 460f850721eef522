/*
 * Turns the result of a check into words for three readers: fixed English lines for the launcher,
 * translated text for the window's box and notification, and one-line records for the log. The box
 * is put together from sections that each bring their own leading blank line, so any of them can
 * be absent without leaving a gap. A stopped check is reported by how far it got, and the box and
 * the notification test for that before they look at the status.
 */
#include "front/verify_text.hpp"

#include <algorithm>
#include <vector>

#include "core/messages.hpp"
#include "folders/percent_log_text.hpp"
#include "front/run_outcome_text.hpp"
#include "front/terminal_text.hpp"
#include "mhl/path_encoding.hpp"

namespace sorvane {

namespace {

// How many names of each kind the window's box lists before "and N more".
constexpr std::size_t LISTED_NAMES = 5;

// Control characters are dropped after the path is made readable, so a line break in a file name
// cannot start a false line in the report.
std::string shown(const std::filesystem::path& path) {
  return terminal_safe(mhl::readable_path(path));
}

// A folder of the project as the output names it: "." for the folder itself.
std::string folder_shown(const std::filesystem::path& path) {
  return path.empty() ? std::string(".") : shown(path);
}

// The first names, one a line and indented, then "and N more".
std::string name_list(const std::vector<std::filesystem::path>& paths) {
  std::string listed;
  for (std::size_t i = 0; i < std::min(paths.size(), LISTED_NAMES); ++i) {
    listed += "\n  " + shown(paths[i]);
  }
  // Seven paths give five names and then a line with the count 2; exactly five give no such line.
  if (paths.size() > LISTED_NAMES) {
    listed += "\n  " +
              tr("ui.blocked_more_folders", {{"count", count_text(paths.size() - LISTED_NAMES)}});
  }
  return listed;
}

// One finding of the box: its count line, its names and what to do about it.
void add_finding(std::string& message, const char* key, const char* hint,
                 const std::vector<std::filesystem::path>& paths) {
  // A kind with no files adds nothing, not even its heading or hint. Otherwise the section starts
  // with two line breaks, which check_box_text strips when the section opens the message.
  if (paths.empty()) return;
  message +=
      "\n\n" + tr(key, {{"count", count_text(paths.size())}}) + name_list(paths) + "\n" + tr(hint);
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + terminal_safe(name);
  return text;
}

// The history's own problems, in the order the check ranks them.
std::string history_text(const mhl::HistoryCheck& history) {
  // Without the folder, the chain and the generations have nothing to be missing from, so this one
  // sentence replaces the whole list.
  if (!history.has_history_folder) return tr("ui.check_no_history");
  std::vector<std::string> lines;
  // An absent chain and one with a problem get the same sentence; the cause held in chain_problem
  // is not shown here.
  if (!history.has_chain || !history.chain_problem.empty())
    lines.push_back(tr("ui.check_no_chain"));
  if (!history.missing_generations.empty()) {
    lines.push_back(
        tr("ui.check_generation_missing", {{"names", joined(history.missing_generations)}}));
  }
  if (!history.c4_mismatches.empty()) {
    lines.push_back(tr("ui.check_generation_changed", {{"names", joined(history.c4_mismatches)}}));
  }
  if (!history.unreadable.empty()) {
    lines.push_back(tr("ui.check_generation_unreadable", {{"names", joined(history.unreadable)}}));
  }
  // Comes last, after whichever problems were listed, and is added once however many there are.
  lines.push_back(tr("ui.check_history_hint"));
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// The box names changed files without their hashes, so only the paths are taken from the failures,
// in the form add_finding needs. Changed folders are given as a count alone. The result is empty
// when the report holds no finding, and otherwise starts with two line breaks.
std::string findings_text(const mhl::VerifyReport& report) {
  std::vector<std::filesystem::path> changed;
  for (const mhl::FileFailure& failure : report.failed) changed.push_back(failure.path);
  std::string message;
  add_finding(message, "ui.check_changed", "ui.check_changed_hint", changed);
  add_finding(message, "ui.check_missing", "ui.check_missing_hint", report.missing);
  add_finding(message, "ui.check_new", "ui.check_new_hint", report.new_files);
  if (!report.changed_folders.empty()) {
    message += "\n\n" + tr("ui.check_folders_changed",
                           {{"count", count_text(report.changed_folders.size())}});
  }
  if (!report.folders_not_checked.empty()) {
    message += "\n\n" + tr("ui.check_folders_not_checked",
                           {{"reason", terminal_safe(report.folders_not_checked)}});
  }
  return message;
}

}  // namespace

// Each finding takes one line that opens with a fixed word, and counts are plain digits: 1000
// files print as "1000", where count_text would give "1.000". The lines on the generation and the
// result are written whatever was found, so the report always ends with the numeric status and its
// text.
std::string verify_summary(const std::filesystem::path& project, const mhl::VerifyReport& report) {
  std::string text = "verify: " + shown(project) + "\n";
  for (const std::string& problem : report.history_problems) {
    text += "HISTORY " + terminal_safe(problem) + "\n";
  }
  text += "verified: " + std::to_string(report.verified) + "\n";
  for (const mhl::FileFailure& failure : report.failed) {
    text += "FAILED " + shown(failure.path) + " expected=" + failure.expected +
            " found=" + terminal_safe(failure.found) + "\n";
  }
  for (const auto& path : report.missing) text += "MISSING " + shown(path) + "\n";
  for (const auto& path : report.new_files) text += "NEW " + shown(path) + "\n";
  for (const mhl::FolderChange& change : report.changed_folders) {
    text += "FOLDER " + folder_shown(change.path) + " " + change.what + " changed\n";
  }
  if (!report.folders_not_checked.empty()) {
    text += "folders not checked: " + terminal_safe(report.folders_not_checked) + "\n";
  }
  if (report.generation_written) {
    text += "generation: " + shown(*report.generation_written) + "\n";
  } else {
    text += "generation not written: " + terminal_safe(report.generation_not_written) + "\n";
  }
  text += "result: " + std::to_string(static_cast<int>(report.status)) + " " + report.result + "\n";
  return text;
}

// Unlike verify_summary, the returned line has no line break at its end; the caller has to add
// one.
std::string verify_stopped_line(const mhl::VerifyReport& report) {
  return "verify: stopped after " + std::to_string(report.files_done) + " of " +
         std::to_string(report.files_total) + " files (" + size_text(report.bytes_done) + " of " +
         size_text(report.bytes_total) + "); nothing was added to the history";
}

CheckBoxText check_box_text(const std::filesystem::path& folder, const mhl::HistoryCheck& history,
                            const mhl::VerifyReport& report) {
  CheckBoxText box;
  const std::string folder_line = tr("ui.check_folder", {{"folder", shown(folder)}});
  // Handled before the status and the history are considered: the box then tells only the progress
  // in files and bytes and the folder, with no findings from the part already checked.
  if (report.stopped) {
    box.warning = true;
    box.title = tr("ui.check_stopped_title");
    box.message = tr("ui.check_stopped", {{"done", count_text(report.files_done)},
                                          {"total", count_text(report.files_total)},
                                          {"bytes_done", size_text(report.bytes_done)},
                                          {"bytes_total", size_text(report.bytes_total)}}) +
                  "\n\n" + folder_line;
    return box;
  }
  const bool all_match = report.status == mhl::VerifyStatus::all_match;
  // Every status but all_match makes the box a warning, including those that concern the history
  // and not the files.
  box.warning = !all_match;
  box.title = tr(all_match ? "ui.check_ok_title" : "ui.check_problems_title");
  // Problems of the history come before any findings on files, because the files are judged by it.
  // This branch returns without the sentence on whether the result was recorded.
  if (history.has_problems()) {
    box.message = history_text(history);
    // Without a history there is nothing the files could be compared with.
    if (history.has_history_folder) box.message += findings_text(report);
    box.message += "\n\n" + folder_line;
    return box;
  }
  if (all_match) {
    box.message = tr("ui.check_all_match", {{"count", count_text(report.verified)}});
  } else {
    box.message = findings_text(report);
    // Here the findings open the message, so their leading line breaks are removed: "\n\n3 ..."
    // loses its first two bytes. With no findings the search gives npos, and erasing up to npos
    // leaves the message empty.
    box.message.erase(0, box.message.find_first_not_of('\n'));
  }
  if (report.generation_written) {
    box.message += "\n\n" + tr("ui.check_recorded");
  } else {
    box.message += "\n\n" + tr("ui.check_not_recorded",
                               {{"reason", terminal_safe(report.generation_not_written)}});
  }
  box.message += "\n\n" + folder_line;
  return box;
}

std::string check_notice_line(const mhl::VerifyReport& report) {
  if (report.stopped) {
    return tr("ui.notice_check_stopped",
              {{"done", count_text(report.files_done)}, {"total", count_text(report.files_total)}});
  }
  // The three statuses about files share one text that carries all three counts, so a kind without
  // findings shows as 0. A status not named here falls to the default and is told as trouble with
  // the history.
  switch (report.status) {
    case mhl::VerifyStatus::all_match:
      return tr("ui.notice_check_ok");
    case mhl::VerifyStatus::files_missing:
    case mhl::VerifyStatus::hash_mismatch:
    case mhl::VerifyStatus::files_not_in_history:
      return tr("ui.notice_check_problems", {{"changed", count_text(report.failed.size())},
                                             {"missing", count_text(report.missing.size())},
                                             {"new", count_text(report.new_files.size())}});
    case mhl::VerifyStatus::no_history:
      return tr("ui.notice_check_no_history");
    default:
      return tr("ui.notice_check_history");
  }
}

std::string check_start_log_line(const std::filesystem::path& folder) {
  return "VERIFY_START folder=" + detail::percent_log_text(folder.string());
}

// The fields are fixed in number and order, with plain digits and the status as its numeric value.
// For the last field a stop is tested first, so "stopped" is written whatever generation_written
// holds; "none" means that the check ran to its end and no generation was written.
std::string check_log_line(const mhl::VerifyReport& report) {
  return "VERIFY_END exit=" + std::to_string(static_cast<int>(report.status)) +
         " verified=" + std::to_string(report.verified) +
         " failed=" + std::to_string(report.failed.size()) +
         " missing=" + std::to_string(report.missing.size()) +
         " new=" + std::to_string(report.new_files.size()) + " generation=" +
         (report.stopped              ? "stopped"
          : report.generation_written ? "written"
                                      : "none");
}

}  // namespace sorvane
