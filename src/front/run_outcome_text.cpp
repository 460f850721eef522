/*
 * Composes message strings from translated templates fetched with tr and from catalogue texts
 * fetched by error code, filling in counts, names and sizes as text. The functions keep no state
 * between calls, so they need no order of calls. blocked_message cleans folder names through
 * one_line first, and no_room_message formats its two sizes through size_text.
 */
#include "front/run_outcome_text.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/error_catalog.hpp"
#include "core/messages.hpp"

namespace sorvane {

namespace {

constexpr std::size_t LISTED_FOLDERS = 5;

// Replaces bytes below 0x20, so a name holding a line feed cannot take two lines of the list:
// "a\nb" becomes "a?b". The cast keeps UTF-8 bytes, negative where char is signed, out of the
// test.
std::string one_line(std::string name) {
  std::replace_if(
      name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
  return name;
}

}  // namespace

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
    box.message = run.job_log.empty()
                      ? tr("ui.process_completed")
                      : tr("ui.process_completed_with_job_log", {{"job_log", run.job_log}});
  }
  if (!run.project_folder.empty()) {
    box.message += "\n\n" + tr("ui.result_project_folder", {{"folder", run.project_folder}});
  }
  if (!run.checked_with.empty()) {
    box.message += "\n\n" + tr("ui.result_checked_with", {{"hash", run.checked_with}});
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
  // Sorted before the cut, so the same folders give the same five names whatever order they arrive
  // in.
  std::sort(names.begin(), names.end());
  std::string listed;
  for (std::size_t i = 0; i < std::min(names.size(), LISTED_FOLDERS); ++i) {
    if (i > 0) listed += '\n';
    listed += names[i];
  }
  if (names.size() > LISTED_FOLDERS) {
    // With 8 folders, 5 are listed and the count is 3.
    listed += '\n' + tr("ui.blocked_more_folders",
                        {{"count", std::to_string(names.size() - LISTED_FOLDERS)}});
  }
  return message + "\n\n" + tr("ui.blocked_folder_list", {{"names", listed}});
}

std::string job_running_message(long holder_pid) {
  if (holder_pid <= 0) return tr("ui.job_running_no_pid");
  return tr("ui.job_running", {{"pid", std::to_string(holder_pid)}});
}

std::string size_text(std::uint64_t bytes) {
  static constexpr std::array<const char*, 3> UNITS = {"kB", "MB", "GB"};
  std::uint64_t scale = 1000;
  std::size_t unit = 0;
  // 1500000000 bytes step the scale twice, to 1000000000 and GB; the bound on unit keeps larger
  // sizes in GB.
  while (unit + 1 < UNITS.size() && bytes >= scale * 1000) {
    scale *= 1000;
    ++unit;
  }
  // Rounds to the nearest tenth in integers: (15000000000 + 500000000) / 1000000000 is 15, shown
  // as "1,5".
  const std::uint64_t tenths = (bytes * 10 + scale / 2) / scale;
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " " + UNITS[unit];
}

std::string no_room_message(std::uint64_t needed, std::uint64_t free) {
  return get_error_ui_message("ERR_NOT_ENOUGH_ROOM",
                              {{"needed", size_text(needed)}, {"free", size_text(free)}});
}

}  // namespace sorvane
