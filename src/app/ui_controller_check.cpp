// Checking a project folder against its history: the chooser, the check on the
// worker thread, its progress and its result box. Widgets are the view's; the
// controller tells it what to show.
#include <QTimer>
#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "app/best_effort.hpp"
#include "app/folder_chooser.hpp"
#include "app/message_box.hpp"
#include "app/ui_controller.hpp"
#include "core/failure_kind.hpp"
#include "core/messages.hpp"
#include "core/settings.hpp"
#include "front/front_log.hpp"
#include "front/progress_text.hpp"
#include "front/run_failure.hpp"
#include "front/run_outcome_text.hpp"
#include "front/verify_text.hpp"
#include "front/version.hpp"

namespace sorvane {

namespace {

// A log line that cannot be written must not stop the check, so the write goes through
// best_effort, which is given the message as the name of what failed.
void log_line(const std::string& level, const std::string& message) {
  best_effort(message + " line", [&] { write_system_log(level, "ui_controller", message); });
}

}  // namespace

void UIController::on_check_project() {
  // Returns before the chooser opens; check_folder tests the flag again, because a finished run's
  // "check now" choice reaches it without passing here.
  if (is_running) return;
  const std::filesystem::path processed = settings()->runtime_root / "10_PROCESSED";
  std::error_code ignored;
  // The error_code overload reports a failed creation without throwing, so the chooser still opens
  // with this path.
  std::filesystem::create_directories(processed, ignored);
  const std::optional<std::filesystem::path> chosen =
      chooser_->choose_folder(sorvane::tr("ui.check_choose_title"), processed);
  if (chosen) check_folder(*chosen);
}

void UIController::check_folder(const std::filesystem::path& folder) {
  if (is_running) {
    log_line("WARNING", "CHECK_IGNORED_ALREADY_RUNNING");
    return;
  }
  // Set before the signal, so slots reading the flag see a check under way. task_ makes
  // request_cancel ask the check's question and log its stop line.
  is_running = true;
  task_ = TaskKind::check;
  emit running_changed(true);
  log_line("INFO", check_start_log_line(folder));
  if (view_ != nullptr) view_->show_check_started(sorvane::tr("ui.checking"));
  run_clock_.start();
  try {
    // The worker outlives this call, so folder is captured by value; a reference would dangle.
    runner_.start([this, folder](std::stop_token stop) { check_work(folder, std::move(stop)); });
  } catch (...) {
    // No worker took over, so the failure ends here on the UI thread, without hand_over. The
    // return keeps the progress timer from starting after on_check_failed has stopped it.
    best_effort("ERR_RUN_FAILED report",
                [] { write_run_failure_report(describe_failure(std::current_exception())); });
    on_check_failed();
    return;
  }
  progress_timer_.start();
}

// Worker thread: reads the history, then every recorded file from the disk; the
// progress goes into the runner's latest state, and the ending is handed over.
void UIController::check_work(const std::filesystem::path& folder, std::stop_token stop) {
  // Success and failure both end through hand_over, since the box and is_running belong to the UI
  // thread.
  try {
    mhl::VerificationPlan plan = mhl::plan_verification(folder);
    mhl::VerifyOptions options;
    options.tool_version = std::string(APP_VERSION_LABEL);
    options.on_progress = [this](const mhl::VerifyProgress& done) {
      latest_progress_.set_files(done.files_done, done.files_total);
      latest_progress_.set_bytes(done.bytes_done, done.bytes_total);
    };
    // The history is left empty here and filled afterwards: run_verification still needs the whole
    // plan, and moving the history out earlier would hand it a gutted one.
    CheckEnd end{folder, {}, mhl::run_verification(plan, options, stop)};
    end.history = std::move(plan.history);
    hand_over([this, end = std::move(end)] { on_check_end(end); });
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    best_effort("ERR_RUN_FAILED report",
                [&] { write_run_failure_report(describe_failure(failure)); });
    hand_over([this] { on_check_failed(); });
  }
}

void UIController::show_check_progress() {
  if (view_ == nullptr) return;
  const LatestProgress::State latest = latest_progress_.read();
  RunProgress progress;
  progress.files_done = latest.files_done;
  progress.files_total = latest.files_total;
  progress.bytes_done = latest.bytes_done;
  progress.bytes_total = latest.bytes_total;
  // Elapsed milliseconds become seconds; dividing by 1000.0 keeps the fraction, so 1500 gives 1.5.
  progress.elapsed_seconds = static_cast<double>(run_clock_.elapsed()) / 1000.0;
  view_->show_check_progress(latest.files_done, latest.files_total, progress_bar_text(progress));
}

// Common to both endings and run before their box opens. Clearing is_running first matters when
// the cancel question is open: closing it resumes request_cancel, which then sees the task is over
// and requests no stop.
void UIController::leave_checking(std::size_t done, std::size_t total, const std::string& status) {
  is_running = false;
  if (asking_to_cancel_) messagebox.close_question();
  progress_timer_.stop();
  hide_desktop_progress();
  if (view_ != nullptr) view_->show_check_ended(done, total, status);
}

void UIController::on_check_end(const CheckEnd& end) {
  const mhl::VerifyReport& report = end.report;
  const CheckBoxText box = check_box_text(end.folder, end.history, report);
  leave_checking(report.files_done, report.files_total, box.title);
  // A stopped check is logged as a warning even if its status is all_match, because it did not run
  // to its end.
  const bool all_match = !report.stopped && report.status == mhl::VerifyStatus::all_match;
  log_line(all_match ? "INFO" : "WARNING", check_log_line(report));
  tell_desktop_the_end(check_notice_line(report));
  // Blocks until the box is answered; the folder opens only if its action was chosen. The signal
  // below therefore comes after the box closes, although is_running has been false since
  // leave_checking.
  if (messagebox.offer_action(box.warning ? BoxIcon::warning : BoxIcon::information, box.title,
                              box.message, sorvane::tr("ui.open_checked_folder"))) {
    open_path(end.folder.string());
  }
  emit running_changed(false);
}

void UIController::on_check_failed() {
  // Zero of one shows nothing done while keeping the total above zero; a Qt progress bar with the
  // range 0 to 0 would show a busy animation.
  leave_checking(0, 1, sorvane::tr("ui.ready"));
  tell_desktop_the_end(failed_notice_line());
  messagebox.show_error(std::string(RUN_FAILED_TITLE),
                        "An unexpected error occurred during the check. Check "
                        "90_LOGS/system/error.log for details.");
  emit running_changed(false);
}

}  // namespace sorvane
