#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "app/task_runner.hpp"
#include "folders/job.hpp"
#include "front/stored_mirrors.hpp"
#include "mhl/recorded_files.hpp"
#include "mhl/verify.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace sorvane {

class MessageBox;
class DesktopShell;
class DesktopNotices;
class FolderChooser;
struct ScanResult;

// What a check shows in the window, which owns the widgets behind it.
class TaskView {
 public:
  virtual ~TaskView() = default;
  // A check starts: the status line says so, the bar spins, and the buttons that
  // start a task are disabled.
  virtual void show_check_started(const std::string& status) = 0;
  // The bar counts files, done of total, and shows text over it.
  virtual void show_check_progress(std::size_t done, std::size_t total,
                                   const std::string& text) = 0;
  // The check has ended: the bar without text at done of total, the status line,
  // and the buttons as they were before it.
  virtual void show_check_ended(std::size_t done, std::size_t total, const std::string& status) = 0;
};

// The object behind the window. It runs on the UI thread only; the worker thread
// of a task (a run's job, or a check of a project folder) reaches it solely
// through its progress and its ending handed over to the UI thread.
class UIController : public QObject {
  Q_OBJECT

 public:
  // The job a run calls: the organising job's run() unless a test replaces it.
  using JobFunction = std::function<JobOutcome(const ProgressCallback&, std::stop_token,
                                               const ByteProgressCallback&)>;

  UIController(QWidget* root, MessageBox& messagebox, DesktopShell& shell);
  // Asks a running job to stop and waits for its worker, so no thread outlives
  // the controller or touches it afterwards.
  ~UIController() override;

  QWidget* root;
  MessageBox& messagebox;
  DesktopShell& shell;
  bool is_running = false;

  // Folder shortcuts. They never show a box.
  void on_open_logs();
  void on_open_ingest();
  void on_open_processed();
  void open_path(const std::string& path_str);

  // Scan preview. A failure ends the preview where it happened and propagates;
  // the window's preview action catches it.
  void update_preview(const QString& client_value, const QString& project_value,
                      QLabel* preview_var, QLabel* status_var, QPushButton* btn_run);

  // Run control. Never throws: a failure before the worker starts ends the run
  // with the run-failure box.
  void on_run(const QString& client_value, const QString& project_value, QProgressBar* prog,
              QLabel* status_var, QPushButton* btn_run,
              std::function<void()> update_preview_callback);

  // Esc during a run or a check: asks whether to stop it and, on yes, stops it as
  // closing the window does. The run then ends in the cancelled box, the check in
  // its stopped box. A task that ends while the question is open closes the
  // question before its own box.
  void request_cancel();

  void set_job(JobFunction job) { job_ = std::move(job); }

  // Mirror folders (ui_controller_mirrors.cpp): every file of a run is filed to
  // each as well. KELM_MIRRORS when it is set, else the list remembered in
  // system/mirrors.txt; a list that cannot be read throws.
  WindowMirrors mirrors() const;
  // The folder chooser, then the folder chosen added to the remembered list
  // (once). Nothing while a task runs or while KELM_MIRRORS is set; a list that
  // cannot be saved is said in an error box and stays as it was.
  void on_add_mirror();
  // Takes folder out of the remembered list; as on_add_mirror otherwise.
  void on_remove_mirror(const std::filesystem::path& folder);
  // The request of a run started now: make_job_request(), its mirrors the
  // remembered list unless KELM_MIRRORS is set. Made on the UI thread.
  JobRequest job_request() const;

  // Checking a project folder against its history (ui_controller_check.cpp).
  // The check button: the folder chooser, opening in 10_PROCESSED, then the check
  // of the folder chosen. Nothing while a task runs.
  void on_check_project();
  // Checks folder on the worker thread, as sorvane-cli --verify does, and ends in
  // the result box. Ignored with a WARNING line while a task runs.
  void check_folder(const std::filesystem::path& folder);
  void set_view(TaskView* view) { view_ = view; }
  // The chooser the check button opens; the desktop's (QFileDialog) by default.
  void set_folder_chooser(FolderChooser& chooser) { chooser_ = &chooser; }

  // Beta ID, web forms and first-run notice (ui_controller_beta.cpp).
  std::string refresh_beta_id(QLabel* beta_var);
  void on_register(QLabel* beta_var);
  void on_feedback(QLabel* beta_var);
  void maybe_first_run_popup(QLabel* beta_var, const std::function<void()>& on_register_callback);

 signals:
  // true when a run starts, before Run is disabled; false when it has ended,
  // after its box.
  void running_changed(bool running);
  // The remembered list of mirrors was changed from the window.
  void mirrors_changed();

 private:
  void open_runtime_folder(const char* name, bool create);
  // Writes the remembered list of mirrors, or says in a box why it could not.
  bool remember_mirrors(const std::vector<std::filesystem::path>& folders);

  enum class TaskKind { job, check };

  // What a check's worker hands back: the history it read and what it found.
  struct CheckEnd {
    std::filesystem::path folder;
    mhl::HistoryCheck history;
    mhl::VerifyReport report;
  };
  void check_work(const std::filesystem::path& folder, std::stop_token stop);  // worker thread
  void show_check_progress();
  void on_check_end(const CheckEnd& end);
  void on_check_failed();
  void leave_checking(std::size_t done, std::size_t total, const std::string& status);

  // The desktop, when the window is not the active one: line as a notification,
  // and the task bar's progress taken away (desktop_notices.cpp).
  void tell_desktop_the_end(const std::string& line);
  void hide_desktop_progress();
  // The task's progress on the task bar entry, sent when its percentage changes.
  void show_desktop_progress(const LatestProgress::State& latest, std::size_t files_total);

  // The values captured when Run is pressed, used until the run ends, and the
  // progress the worker has reported so far.
  struct RunContext {
    QString client_value;
    QString project_value;
    QPointer<QProgressBar> prog;
    QPointer<QLabel> status_var;
    QPointer<QPushButton> btn_run;
    std::function<void()> update_preview_callback;
    int bar_maximum = 1;  // the determinate maximum to return to
    std::size_t files_total = 0;
    std::size_t files_done = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
  };

  void start_processing();
  void end_without_batch(const std::string& code, const ScanResult& scan);
  void start_worker();
  void work(const JobFunction& job, std::stop_token stop);  // worker thread
  void show_latest_progress();
  void open_file(const std::string& path);
  // Every ending of a run that reached the worker, on the UI thread.
  void on_outcome(const JobOutcome& outcome);
  void on_finish(const JobOutcome& outcome);  // the batch was filed
  void end_failed_start(const std::exception_ptr& failure);
  void leave_running(int bar_value, const std::string& status);

  void set_bar_spinning();
  void set_bar_determinate(int maximum, int value);
  void show_progress_text();
  void hide_progress_text();
  void set_status(const std::string& text);
  void refresh_preview_after_run();

  // Worker to UI thread, in order: see TaskRunner::end.
  void hand_over(std::function<void()> report) { runner_.end(std::move(report)); }

  JobFunction job_;
  TaskKind task_ = TaskKind::job;
  TaskView* view_ = nullptr;
  std::unique_ptr<FolderChooser> own_chooser_;
  FolderChooser* chooser_ = nullptr;
  std::unique_ptr<DesktopNotices> notices_;
  int desktop_percent_ = -1;  // last sent to the task bar, -1 for none
  RunContext run_;
  bool asking_to_cancel_ = false;
  // Once the files are filed: the report's files read, and of how many.
  std::optional<std::pair<std::size_t, std::size_t>> report_progress_;
  QElapsedTimer run_clock_;
  QTimer progress_timer_;  // redraws the bar at a steady pace during a task
  // The worker of a run or a check; its progress is written by the worker and
  // read by progress_timer_.
  TaskRunner runner_;
  LatestProgress& latest_progress_ = runner_.progress();
};

}  // namespace sorvane
