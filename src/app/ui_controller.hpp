#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace sorvane {

class MessageBox;
class DesktopShell;
struct JobResult;

// The object behind the window. It runs on the UI thread only; the worker thread
// of a run reaches it solely through callbacks posted to the UI thread.
class UIController : public QObject {
  Q_OBJECT

 public:
  UIController(QWidget* root, MessageBox& messagebox, DesktopShell& shell);
  // Asks a running job to stop and waits for its worker, so no thread outlives
  // the controller or touches it afterwards.
  ~UIController() override;

  QWidget* root;
  MessageBox& messagebox;
  DesktopShell& shell;
  bool is_running = false;

  // Folder shortcuts. They never report failure.
  void on_open_logs();
  void on_open_ingest();
  void on_open_processed();
  void open_path(const std::string& path_str);

  // Scan preview. A failure ends the preview where it happened and propagates;
  // the window's preview action swallows it.
  void update_preview(const QString& client_value, const QString& project_value,
                      QLabel* preview_var, QLabel* status_var, QPushButton* btn_run);

  // Run control. Never throws: a failure before the worker starts ends the run
  // with the run-failure box.
  void on_run(const QString& client_value, const QString& project_value, QProgressBar* prog,
              QLabel* status_var, QPushButton* btn_run,
              std::function<void()> update_preview_callback);

  // Beta ID, web forms and first-run notice (ui_controller_beta.cpp).
  std::string refresh_beta_id(QLabel* beta_var);
  void on_register(QLabel* beta_var);
  void on_feedback(QLabel* beta_var);
  void maybe_first_run_popup(QLabel* beta_var, const std::function<void()>& on_register_callback);

 private:
  void open_runtime_folder(const char* name, bool create);

  // The values captured when Run is pressed, used until the run ends.
  struct RunContext {
    QString client_value;
    QString project_value;
    QPointer<QProgressBar> prog;
    QPointer<QLabel> status_var;
    QPointer<QPushButton> btn_run;
    std::function<void()> update_preview_callback;
    int bar_maximum = 1;  // the determinate maximum to return to
  };

  void start_processing();
  void end_without_batch(const std::string& code);
  void start_worker();
  void work(std::stop_token stop);  // worker thread
  void on_progress(std::size_t current);
  void on_finish(const JobResult& result);
  void on_fail();
  void end_failed_start(const std::exception_ptr& failure);

  void set_bar_spinning();
  void set_bar_determinate(int maximum, int value);
  void set_status(const std::string& text);
  void refresh_preview_after_run();

  // Worker to UI thread: callbacks queue here under the mutex, and a timer on
  // the UI thread runs them in order while a worker is out. The worker makes no
  // Qt call at all, so every hand-over goes through one std::mutex.
  void post_to_ui(std::function<void()> callback);
  void drain_mailbox();

  RunContext run_;
  std::mutex mailbox_mutex_;
  std::deque<std::function<void()>> mailbox_;
  QTimer mailbox_timer_;
  std::jthread worker_;
};

}  // namespace sorvane
