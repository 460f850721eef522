// Run control: one press of Run becomes one job on a worker thread. Widgets and
// is_running are touched on the UI thread only.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/best_effort.hpp"
#include "app/message_box.hpp"
#include "app/ui_controller.hpp"
#include "core/error_catalog.hpp"
#include "core/failure_kind.hpp"
#include "core/logger.hpp"
#include "core/messages.hpp"
#include "core/settings.hpp"
#include "folders/job.hpp"
#include "folders/scan.hpp"
#include "front/front_log.hpp"
#include "front/progress_text.hpp"
#include "front/run_failure.hpp"
#include "front/run_outcome_text.hpp"
#include "front/tags.hpp"

namespace sorvane {

namespace {

int bar_value(std::size_t count) { return static_cast<int>(std::min<std::size_t>(count, INT_MAX)); }

// Appends the ERR_RUN_FAILED line; a failure to write it must not end the run's
// clean-up, so it only costs a line on stderr.
void report_run_failure(const std::exception_ptr& failure) {
  best_effort("ERR_RUN_FAILED report",
              [&] { write_run_failure_report(describe_failure(failure)); });
}

void log_warning(const std::string& message) {
  best_effort(message + " line", [&] { write_system_log("WARNING", "ui_controller", message); });
}

}  // namespace

void UIController::on_run(const QString& client_value, const QString& project_value,
                          QProgressBar* prog, QLabel* status_var, QPushButton* btn_run,
                          std::function<void()> update_preview_callback) {
  if (is_running) {
    log_warning("RUN_IGNORED_ALREADY_RUNNING");
    return;
  }

  is_running = true;
  run_ = RunContext{client_value,
                    project_value,
                    prog,
                    status_var,
                    btn_run,
                    std::move(update_preview_callback),
                    prog != nullptr && prog->maximum() > 0 ? prog->maximum() : 1};
  emit running_changed(true);  // before Run is disabled, so focus leaves it first
  if (btn_run != nullptr) btn_run->setEnabled(false);

  try {
    system_execution_header("RUN", settings()->runtime_root);
  } catch (...) {
    end_failed_start(std::current_exception());
    return;
  }

  set_status(sorvane::tr("ui.processing"));
  set_bar_spinning();
  if (root != nullptr) root->repaint();
  QTimer::singleShot(1, this, [this] { start_processing(); });
}

void UIController::start_processing() {
  ScanResult scan;
  try {
    if (run_.update_preview_callback) run_.update_preview_callback();
    apply_ui_tags_to_runtime(run_.client_value.toStdString(), run_.project_value.toStdString());
    scan = scan_ingest();
  } catch (...) {
    end_failed_start(std::current_exception());
    return;
  }
  if (scan.blocked) {
    end_without_batch("ERR_INGEST_HAS_FOLDERS", scan);
    return;
  }
  if (scan.files.empty()) {
    end_without_batch("ERR_NO_FILES_IN_INGEST", scan);
    return;
  }

  run_.files_total = scan.files.size();
  set_bar_determinate(std::max(bar_value(scan.files.size()), 1), 0);
  try {
    start_worker();
  } catch (...) {
    end_failed_start(std::current_exception());
  }
}

void UIController::end_without_batch(const std::string& code, const ScanResult& scan) {
  const std::string title = get_error_box_title(code);
  const bool blocked = code == "ERR_INGEST_HAS_FOLDERS";
  const std::string message = blocked ? blocked_message(scan.folders) : get_error_ui_message(code);
  is_running = false;
  set_bar_determinate(run_.bar_maximum, 0);
  // The blocked box comes before Run is disabled, the empty one after.
  if (!blocked && run_.btn_run) run_.btn_run->setEnabled(false);
  messagebox.show_error(title, message);
  if (blocked && run_.btn_run) run_.btn_run->setEnabled(false);
  emit running_changed(false);
}

void UIController::start_worker() {
  task_ = TaskKind::job;
  report_progress_.reset();
  run_clock_.start();
  show_progress_text();
  progress_timer_.start();
  // The job's request is made here, on the UI thread, and never on its own
  // thread: applying tags rewrites the environment on this thread during a run.
  JobFunction job = job_;
  if (!job) {
    job = [this, request = job_request()](const ProgressCallback& files, std::stop_token stop,
                                          const ByteProgressCallback& bytes) {
      // The report's progress reaches the bar like the files': as the latest state.
      const PhaseCallback phase = [this](JobPhase, std::size_t read, std::size_t total) {
        latest_progress_.set_report(read, total);
      };
      return run(JobOptions{request, files, std::move(stop), bytes, {}, phase});
    };
  }
  runner_.start([this, job = std::move(job)](std::stop_token stop) { work(job, std::move(stop)); });
}

// Worker thread. Progress goes into latest_progress_, which the UI thread reads
// on its own timer; only the run's ending is handed over.
void UIController::work(const JobFunction& job, std::stop_token stop) {
  const auto report_files = [this](std::size_t current, std::size_t /*total*/) {
    latest_progress_.set_files(current);
  };
  const auto report_bytes = [this](std::uint64_t done, std::uint64_t total) {
    latest_progress_.set_bytes(done, total);
  };
  JobOutcome outcome;
  try {
    outcome = job(report_files, stop, report_bytes);
  } catch (...) {
    outcome = JobOutcome{{}, {}, std::current_exception()};
  }
  if (writes_run_failure_report(outcome)) report_run_failure(outcome.failure);
  hand_over([this, outcome = std::move(outcome)] { on_outcome(outcome); });
}

void UIController::show_latest_progress() {
  const LatestProgress::State latest = latest_progress_.read();
  run_.files_done = latest.files_done;
  run_.bytes_done = latest.bytes_done;
  run_.bytes_total = latest.bytes_total;
  if (latest.writing_report) report_progress_ = {latest.report_read, latest.report_total};
  if (run_.prog) run_.prog->setValue(bar_value(latest.files_done));
  show_progress_text();
}

void UIController::request_cancel() {
  if (!is_running || !runner_.busy() || asking_to_cancel_) return;
  const bool check = task_ == TaskKind::check;
  asking_to_cancel_ = true;
  const bool yes =
      messagebox.ask_yes_no(sorvane::tr("ui.cancel_title"),
                            sorvane::tr(check ? "ui.check_cancel_question" : "ui.cancel_question"));
  asking_to_cancel_ = false;
  if (!yes || !is_running) return;  // kept on, or the task ended while the question was open
  log_warning(check ? "CHECK_STOP_REQUESTED" : "RUN_CANCEL_REQUESTED");
  runner_.request_stop();
}

// What every ending after start processing does before its box: the run is over,
// the bar is determinate again and the preview shows what is left.
void UIController::leave_running(int bar_value, const std::string& status) {
  is_running = false;
  // The box about to open answers the question: the run is over.
  if (asking_to_cancel_) messagebox.close_question();
  progress_timer_.stop();
  hide_desktop_progress();
  hide_progress_text();
  set_bar_determinate(run_.bar_maximum, bar_value);
  set_status(status);
  refresh_preview_after_run();
}

void UIController::on_outcome(const JobOutcome& outcome) {
  if (outcome.ran() && !outcome.cancelled()) {
    on_finish(outcome);
    return;
  }
  if (outcome.refusal) {
    // Nothing was touched, so this is no failure of the run, and no
    // ERR_RUN_FAILED line is written.
    if (const auto* running = std::get_if<AnotherJobRunning>(&*outcome.refusal)) {
      log_warning("RUN_REFUSED_JOB_RUNNING pid=" + std::to_string(running->holder_pid));
    }
  }
  // A stopped job leaves the bar at the files it filed (Esc or a closing window).
  if (outcome.cancelled()) {
    leave_running(bar_value(outcome.result.ok.value_or(0)), sorvane::tr("ui.finished"));
  } else {
    leave_running(0, sorvane::tr("ui.ready"));
  }
  tell_desktop_the_end(outcome_notice_line(outcome));
  const ResultBoxText box = outcome_box_text(outcome);
  if (box.error) {
    messagebox.show_error(box.title, box.message);
  } else if (box.warning) {
    messagebox.show_warning(box.title, box.message);
  } else {
    messagebox.show_info(box.title, box.message);
  }
  emit running_changed(false);
}

void UIController::on_finish(const JobOutcome& outcome) {
  leave_running(run_.bar_maximum, sorvane::tr("ui.finished"));
  tell_desktop_the_end(outcome_notice_line(outcome));
  const JobResult& result = outcome.result;
  const ResultBoxText box = outcome_box_text(outcome);
  const BoxIcon icon = box.warning ? BoxIcon::warning : BoxIcon::information;
  const std::string project_folder = result.project_root.value_or(std::string());
  // With a history written, the project folder can be checked at once, read
  // back from the disk.
  const bool can_check = !project_folder.empty() && result.manifest.has_value();
  bool check_now = false;
  if (project_folder.empty()) {
    messagebox.show_info(box.title, box.message);
  } else if (!result.report && !result.report_pdf && !can_check) {
    if (messagebox.offer_action(icon, box.title, box.message,
                                sorvane::tr("ui.open_project_folder"))) {
      open_path(project_folder);
    }
  } else {
    // The folder, then the page and the PDF, each offered when it was written.
    std::vector<std::string> actions = {sorvane::tr("ui.open_project_folder")};
    if (result.report) actions.push_back(sorvane::tr("ui.open_report"));
    if (result.report_pdf) actions.push_back(sorvane::tr("ui.open_report_pdf"));
    if (can_check) actions.push_back(sorvane::tr("ui.check_now"));
    if (const auto chosen = messagebox.offer_actions(icon, box.title, box.message, actions)) {
      const std::string& action = actions.at(*chosen);
      if (action == sorvane::tr("ui.open_project_folder")) open_path(project_folder);
      if (action == sorvane::tr("ui.open_report")) open_file(*result.report);
      if (action == sorvane::tr("ui.open_report_pdf")) open_file(*result.report_pdf);
      check_now = action == sorvane::tr("ui.check_now");
    }
  }
  emit running_changed(false);
  // Once this ending is over, so that the check is a task of its own.
  if (check_now) {
    QTimer::singleShot(
        0, this, [this, folder = std::filesystem::path(project_folder)] { check_folder(folder); });
  }
}

// A failure after is_running was set and before a worker took over: end the run
// as a failed one, so Run is usable again after the next preview.
void UIController::end_failed_start(const std::exception_ptr& failure) {
  report_run_failure(failure);
  on_outcome(JobOutcome{{}, {}, failure});
}

void UIController::set_bar_spinning() {
  if (!run_.prog) return;
  run_.prog->setRange(0, 0);  // indeterminate: the bar animates on its own
  run_.prog->setValue(0);
}

void UIController::set_bar_determinate(int maximum, int value) {
  if (!run_.prog) return;
  run_.bar_maximum = maximum;
  run_.prog->setRange(0, maximum);
  run_.prog->setValue(value);
}

void UIController::show_progress_text() {
  if (!run_.prog || !is_running) return;
  RunProgress progress;
  progress.files_done = run_.files_done;
  progress.files_total = run_.files_total;
  progress.bytes_done = run_.bytes_done;
  progress.bytes_total = run_.bytes_total;
  progress.elapsed_seconds = static_cast<double>(run_clock_.elapsed()) / 1000.0;
  const std::string text =
      report_progress_
          ? sorvane::tr("ui.progress_report", {{"done", std::to_string(report_progress_->first)},
                                               {"total", std::to_string(report_progress_->second)}})
          : progress_bar_text(progress);
  run_.prog->setFormat(QString::fromStdString(text));
  run_.prog->setTextVisible(true);
}

void UIController::hide_progress_text() {
  if (!run_.prog) return;
  run_.prog->setTextVisible(false);
  run_.prog->resetFormat();
}

void UIController::set_status(const std::string& text) {
  if (run_.status_var) run_.status_var->setText(QString::fromStdString(text));
}

// Every ending refreshes the preview before its box; the box is shown even when
// that preview fails, so the user always learns how the run ended.
void UIController::refresh_preview_after_run() {
  if (run_.update_preview_callback)
    best_effort("preview after the run", run_.update_preview_callback);
}

}  // namespace sorvane
