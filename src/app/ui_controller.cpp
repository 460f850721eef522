/*
 * Drives the window's folder shortcuts, its scan preview and the progress display of a running
 * task. One timer on the UI thread reads the latest progress the worker has published and feeds
 * both the window and the desktop's task bar entry, with task_ telling a check from a run. The
 * preview applies the tags, scans the ingest folder and sets two labels and the Run button from
 * what it finds. Calls to the desktop go through best_effort, while a failed preview propagates to
 * its caller, except for a refused folder name, which it reports itself.
 */
#include "app/ui_controller.hpp"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/best_effort.hpp"
#include "app/desktop_notices.hpp"
#include "app/desktop_shell.hpp"
#include "app/folder_chooser.hpp"
#include "core/logger.hpp"
#include "core/messages.hpp"
#include "core/settings.hpp"
#include "folders/project_folder_name.hpp"
#include "folders/scan.hpp"
#include "front/front_log.hpp"
#include "front/tags.hpp"

namespace sorvane {

namespace {

void set_text(QLabel* label, const std::string& text) {
  if (label != nullptr) label->setText(QString::fromStdString(text));
}

void set_enabled(QPushButton* button, bool enabled) {
  if (button != nullptr) button->setEnabled(enabled);
}

// Where the mirrors' copies go, below the defined preview text: a line for each
// mirror's copy of the project folder. Nothing without mirrors.
std::string mirrors_preview(const std::vector<std::filesystem::path>& mirrors,
                            const std::string& folder) {
  // Each line starts with its own newline, so the result can be appended straight to the preview
  // text, and an empty list adds nothing, not even a blank line.
  std::string lines;
  for (const auto& mirror : mirrors) {
    lines += "\n" + sorvane::tr("ui.preview_mirror", {{"folder", (mirror / folder).string()}});
  }
  return lines;
}

// How often the bar takes the job's latest progress during a run: often enough to
// look live, and the time left moves even while one long file is being copied.
constexpr int PROGRESS_INTERVAL_MS = 100;

}  // namespace

// chooser_ starts out pointing at the object own_chooser_ holds, so own_chooser_ has to stay
// declared before chooser_ in the class.
UIController::UIController(QWidget* root, MessageBox& messagebox, DesktopShell& shell)
    : root(root),
      messagebox(messagebox),
      shell(shell),
      own_chooser_(std::make_unique<QtFolderChooser>(root)),
      chooser_(own_chooser_.get()),
      notices_(std::make_unique<DbusNotices>(SORVANE_DESKTOP_ENTRY)) {
  progress_timer_.setInterval(PROGRESS_INTERVAL_MS);
  connect(&progress_timer_, &QTimer::timeout, this, [this] {
    if (task_ == TaskKind::check) {
      show_check_progress();
    } else {
      show_latest_progress();
    }
    const LatestProgress::State latest = latest_progress_.read();
    // A check's file total comes from the published progress, a run's from the context kept for
    // that run.
    show_desktop_progress(latest, task_ == TaskKind::check ? latest.files_total : run_.files_total);
  });
}

// A check stopped here ends before its next read and adds nothing to the history.
UIController::~UIController() { runner_.stop_and_wait(); }

void UIController::tell_desktop_the_end(const std::string& line) {
  hide_desktop_progress();
  best_effort("desktop notice", [&] {
    // Only the notification depends on focus; the task bar progress has been taken away by now in
    // either case.
    if (root == nullptr || !root->isActiveWindow()) notices_->notify(line);
  });
}

void UIController::hide_desktop_progress() {
  // No percentage equals -1, so the next task's first value is sent even when it is 0.
  desktop_percent_ = -1;
  best_effort("task bar progress", [this] { notices_->hide_progress(); });
}

// Bytes decide the fraction when their total is known, files otherwise, and with neither total it
// stays 0. For example, 50 of 200 bytes gives 25 whatever the file counts are; without bytes, 1 of
// 3 files gives 0.333, cut to 33 and sent as 0.33.
void UIController::show_desktop_progress(const LatestProgress::State& latest,
                                         std::size_t files_total) {
  double fraction = 0;
  if (latest.bytes_total > 0) {
    fraction = static_cast<double>(latest.bytes_done) / static_cast<double>(latest.bytes_total);
  } else if (files_total > 0) {
    fraction = static_cast<double>(latest.files_done) / static_cast<double>(files_total);
  }
  // The clamp keeps the value within 0 to 100 even if the done count passes the total.
  const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100);
  // The timer ticks every 100 ms, so an unchanged whole percentage is dropped here rather than
  // sent again.
  if (percent == desktop_percent_) return;
  desktop_percent_ = percent;
  best_effort("task bar progress", [&] { notices_->show_progress(percent / 100.0); });
}

void UIController::on_open_logs() { open_runtime_folder("90_LOGS", /*create=*/false); }

void UIController::on_open_ingest() { open_runtime_folder("00_INGEST", /*create=*/true); }

void UIController::on_open_processed() { open_runtime_folder("10_PROCESSED", /*create=*/true); }

// The shortcuts never show a box: a folder that cannot be made is still offered.
void UIController::open_runtime_folder(const char* name, bool create) {
  best_effort(name, [&] {
    const std::filesystem::path folder = settings()->runtime_root / name;
    if (create) {
      // With an error code the call reports a failed creation instead of throwing, so open_path
      // below is still reached.
      std::error_code ignored;
      std::filesystem::create_directories(folder, ignored);
    }
    open_path(folder.string());
  });
}

void UIController::open_path(const std::string& path_str) {
  if (path_str.empty()) return;
  best_effort("opening " + path_str, [&] {
    if (!shell.open_folder(path_str))
      std::cerr << "sorvane: the desktop did not open " << path_str << '\n';
  });
}

// A file (the job report) in the program the desktop opens it with.
void UIController::open_file(const std::string& path) {
  best_effort("opening " + path, [&] {
    // The path goes from file-system bytes to a file URL and is then percent-encoded, so a space
    // in a name is passed on as %20.
    const QUrl url = QUrl::fromLocalFile(QFile::decodeName(path.c_str()));
    if (!shell.open_url(url.toString(QUrl::FullyEncoded).toStdString()))
      std::cerr << "sorvane: the desktop did not open " << path << '\n';
  });
}

// Run ends up enabled in one case only: no blocking folder, at least one file, an accepted project
// folder name and no run in progress. The three early returns leave it disabled.
void UIController::update_preview(const QString& client_value, const QString& project_value,
                                  QLabel* preview_var, QLabel* status_var, QPushButton* btn_run) {
  const std::string client = client_value.toStdString();
  const std::string project = project_value.toStdString();

  system_execution_header("SCAN", settings()->runtime_root);
  apply_ui_tags_to_runtime(client, project);
  const ScanResult scan = scan_ingest();

  if (scan.blocked) {
    const std::string names = scan_folder_names(scan);
    set_text(preview_var, sorvane::tr("ui.preview_ingest_folder"));
    set_text(status_var, sorvane::tr("ui.status_blocked_remove_folder"));
    set_enabled(btn_run, false);
    write_system_log("WARNING", "ui_controller",
                     "SCAN_BLOCKED reason=INGEST_HAS_FOLDERS names=" + names);
    write_error_report("ERR_INGEST_HAS_FOLDERS", "ui_controller", "names=" + names);
    return;
  }

  if (scan.files.empty()) {
    set_text(preview_var, sorvane::tr("ui.preview_no_files"));
    set_text(status_var, sorvane::tr("ui.ready_no_files"));
    set_enabled(btn_run, false);
    return;
  }

  const std::string count = std::to_string(scan.files.size());
  // The whole text is composed before the label changes. A refused name is handled below; any
  // other exception, such as mirrors() failing to read its list, leaves this function with the
  // labels and Run as they were.
  try {
    const std::string folder = project_folder_preview(client, project);
    set_text(preview_var,
             sorvane::tr("ui.preview_files_detected", {{"count", count}, {"folder", folder}}) +
                 mirrors_preview(mirrors().folders, folder));
  } catch (const ProjectFolderNameRefused& refused) {
    // The job would refuse these tags: say so now instead of offering a run that fails.
    set_text(preview_var, sorvane::tr("ui.preview_folder_name_refused", {{"count", count}}));
    set_text(status_var, sorvane::tr("ui.status_blocked_shorten_tags"));
    set_enabled(btn_run, false);
    write_system_log("WARNING", "ui_controller",
                     std::string("FOLDER_NAME_REFUSED reason=") + refused.what());
    return;
  }
  // A preview can be asked for during a run, and it must not offer Run again or replace the
  // processing status.
  if (is_running) {
    set_text(status_var, sorvane::tr("ui.processing"));
    set_enabled(btn_run, false);
  } else {
    set_text(status_var, sorvane::tr("ui.ready"));
    set_enabled(btn_run, true);
  }
}

}  // namespace sorvane
