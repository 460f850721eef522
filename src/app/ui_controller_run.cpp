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
#include "front/tags.hpp"

namespace sorvane {

namespace {

// The run-failure box is fixed English, not taken from the message table.
constexpr const char* RUN_FAILED_TITLE = "ERR_RUN_FAILED - Processing failed";
constexpr const char* RUN_FAILED_MESSAGE =
    "An unexpected error occurred during processing. Check 90_LOGS/system/error.log for "
    "details.";

int bar_value(std::size_t count) { return static_cast<int>(std::min<std::size_t>(count, INT_MAX)); }

// Appends the ERR_RUN_FAILED line; a failure to write it must not end the run's
// clean-up, so it is swallowed.
void report_run_failure(const std::exception_ptr& failure) {
  try {
    write_error_report("ERR_RUN_FAILED", "ui_controller", "exception=" + describe_failure(failure));
  } catch (...) {
  }
}

}  // namespace

void UIController::on_run(const QString& client_value, const QString& project_value,
                          QProgressBar* prog, QLabel* status_var, QPushButton* btn_run,
                          std::function<void()> update_preview_callback) {
  if (is_running) {
    try {
      write_system_log("WARNING", "ui_controller", "RUN_IGNORED_ALREADY_RUNNING");
    } catch (...) {
    }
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
    end_without_batch("ERR_INGEST_HAS_FOLDERS");
    return;
  }
  if (scan.files.empty()) {
    end_without_batch("ERR_NO_FILES_IN_INGEST");
    return;
  }

  set_bar_determinate(std::max(bar_value(scan.files.size()), 1), 0);
  try {
    start_worker();
  } catch (...) {
    end_failed_start(std::current_exception());
  }
}

void UIController::end_without_batch(const std::string& code) {
  const std::string title = get_error_box_title(code);
  const std::string message = get_error_ui_message(code);
  is_running = false;
  set_bar_determinate(run_.bar_maximum, 0);
  // The blocked box comes before Run is disabled, the empty one after.
  const bool blocked = code == "ERR_INGEST_HAS_FOLDERS";
  if (!blocked && run_.btn_run) run_.btn_run->setEnabled(false);
  messagebox.show_error(title, message);
  if (blocked && run_.btn_run) run_.btn_run->setEnabled(false);
}

void UIController::start_worker() {
  if (worker_.joinable()) worker_.join();  // the last run's worker has posted its end
  mailbox_timer_.start();
  worker_ = std::jthread([this](std::stop_token stop) { work(std::move(stop)); });
}

void UIController::work(std::stop_token stop) {
  try {
    const JobResult result = run(
        [this](std::size_t current, std::size_t /*total*/) {
          post_to_ui([this, current] { on_progress(current); });
        },
        stop);
    post_to_ui([this, result] { on_finish(result); });
  } catch (const JobCancelled&) {
    // The window is closing; the job has left the file in hand in 00_INGEST.
  } catch (...) {
    report_run_failure(std::current_exception());
    post_to_ui([this] { on_fail(); });
  }
}

void UIController::on_progress(std::size_t current) {
  if (run_.prog) run_.prog->setValue(bar_value(current));
}

void UIController::on_finish(const JobResult& result) {
  mailbox_timer_.stop();  // finish is the worker's last word
  is_running = false;
  set_bar_determinate(run_.bar_maximum, run_.bar_maximum);
  set_status(sorvane::tr("ui.finished"));
  refresh_preview_after_run();

  const std::string& job_log = result.job_log;
  const std::string message =
      job_log.empty() ? sorvane::tr("ui.process_completed")
                      : sorvane::tr("ui.process_completed_with_job_log", {{"job_log", job_log}});
  messagebox.show_info(sorvane::tr("ui.finished"), message);
}

void UIController::on_fail() {
  mailbox_timer_.stop();  // fail is the worker's last word, or no worker ran
  is_running = false;
  set_bar_determinate(run_.bar_maximum, 0);
  set_status(sorvane::tr("ui.ready"));
  refresh_preview_after_run();
  messagebox.show_error(RUN_FAILED_TITLE, RUN_FAILED_MESSAGE);
}

// A failure after is_running was set and before a worker took over: end the run
// as a failed one, so Run is usable again after the next preview.
void UIController::end_failed_start(const std::exception_ptr& failure) {
  report_run_failure(failure);
  on_fail();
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

void UIController::set_status(const std::string& text) {
  if (run_.status_var) run_.status_var->setText(QString::fromStdString(text));
}

// Finish and fail refresh the preview before their box; the box is shown even
// when that preview fails, so the user always learns how the run ended.
void UIController::refresh_preview_after_run() {
  try {
    if (run_.update_preview_callback) run_.update_preview_callback();
  } catch (...) {
  }
}

void UIController::post_to_ui(std::function<void()> callback) {
  const std::lock_guard lock(mailbox_mutex_);
  mailbox_.push_back(std::move(callback));
}

// One callback at a time, so a box opened by one of them (its own event loop)
// lets the later ones run in their order rather than before the earlier ones.
void UIController::drain_mailbox() {
  for (;;) {
    std::function<void()> callback;
    {
      std::lock_guard lock(mailbox_mutex_);
      if (mailbox_.empty()) return;
      callback = std::move(mailbox_.front());
      mailbox_.pop_front();
    }
    try {
      callback();
    } catch (...) {
    }
  }
}

}  // namespace sorvane
