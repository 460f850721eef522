#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/ui_controller.hpp"

class QEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QWidget;

namespace sorvane {

class DesktopShell;
class MessageBox;

// The window's content and actions, built into a top-level window that the
// caller owns: a fixed-size form whose width follows its content, the
// controller behind it, and the debounced preview of the two tag entries. It
// owns the widgets, and shows a check as the controller tells it.
class MainWindow : public QObject, public TaskView {
  Q_OBJECT

 public:
  // How long typing in a tag field must pause before the preview runs.
  static constexpr std::chrono::milliseconds PREVIEW_DELAY{350};

  // preview_delay is PREVIEW_DELAY in the program; tests shorten it to wait on
  // the preview itself rather than on the clock.
  MainWindow(QWidget& root, MessageBox& messagebox, DesktopShell& shell,
             std::chrono::milliseconds preview_delay = PREVIEW_DELAY);
  ~MainWindow() override;

  // Shows the Beta ID, runs the first preview and schedules the first-run notice
  // 200 ms later. A failure of the first two propagates: the program cannot start.
  void start();

  // The window's actions.
  void preview_refresh();    // swallows a failed preview
  void debounced_refresh();  // restarts the preview delay
  std::chrono::milliseconds preview_delay() const { return preview_timer_.intervalAsDuration(); }
  void run();
  void check_project();
  void sign_up();
  void feedback();

  // Esc during a run, wherever focus is in the window, offers to cancel it. The
  // filter is on the application, so no widget can take the key first.
  bool eventFilter(QObject* watched, QEvent* event) override;

  QWidget& root() const { return root_; }
  UIController& controller() const { return *controller_; }
  QLineEdit* client_entry() const { return client_entry_; }
  QLineEdit* project_entry() const { return project_entry_; }
  QLabel* beta_var() const { return beta_var_; }
  QLabel* preview_var() const { return preview_var_; }
  QLabel* status_var() const { return status_var_; }
  QProgressBar* prog() const { return prog_; }
  QPushButton* btn_scan() const { return btn_scan_; }
  QPushButton* btn_run() const { return btn_run_; }
  QPushButton* btn_signup() const { return btn_signup_; }
  QPushButton* btn_feedback() const { return btn_feedback_; }
  QPushButton* btn_open_logs() const { return btn_open_logs_; }
  QPushButton* btn_open_ingest() const { return btn_open_ingest_; }
  QPushButton* btn_open_processed() const { return btn_open_processed_; }
  QPushButton* btn_check() const { return btn_check_; }
  // The mirrors control: its menu adds a mirror with the folder chooser and
  // removes one; with KELM_MIRRORS set it lists the variable's folders, none of
  // them to be chosen, and says so.
  QPushButton* btn_mirrors() const { return btn_mirrors_; }
  QMenu* mirrors_menu() const { return mirrors_menu_; }
  // Rebuilds the control from the list a run would take; a list that cannot be
  // read shows none, and the run then says why.
  void refresh_mirrors();

  // What a check shows (TaskView).
  void show_check_started(const std::string& status) override;
  void show_check_progress(std::size_t done, std::size_t total, const std::string& text) override;
  void show_check_ended(std::size_t done, std::size_t total, const std::string& status) override;

 private:
  void build_grid();
  void wire_actions(std::chrono::milliseconds preview_delay);
  void on_running_changed(bool running);
  bool is_in_window(QObject* watched) const;

  QWidget& root_;
  std::unique_ptr<UIController> controller_;
  QTimer preview_timer_;
  QLineEdit* client_entry_ = nullptr;
  QLineEdit* project_entry_ = nullptr;
  QLabel* beta_var_ = nullptr;
  QLabel* preview_var_ = nullptr;
  QLabel* status_var_ = nullptr;
  QProgressBar* prog_ = nullptr;
  QPushButton* btn_scan_ = nullptr;
  QPushButton* btn_run_ = nullptr;
  QPushButton* btn_signup_ = nullptr;
  QPushButton* btn_feedback_ = nullptr;
  QPushButton* btn_open_logs_ = nullptr;
  QPushButton* btn_open_ingest_ = nullptr;
  QPushButton* btn_open_processed_ = nullptr;
  // The row below the grid: tasks on the project folders, and the mirrors.
  QPushButton* btn_check_ = nullptr;
  QPushButton* btn_mirrors_ = nullptr;
  QMenu* mirrors_menu_ = nullptr;
  // Run's state before a check disabled it, given back after.
  bool run_enabled_before_check_ = false;
};

// Builds the window and its controller, runs the event loop until the window is
// closed, and returns the exit status (0). Start-up failures are shown in a box,
// printed on stderr, and give a non-zero status. on_shown, when given, is called
// with the window once its top-level widget is shown (the screenshot tool and the
// window bench use it).
int run_ui(int argc, char** argv, const std::function<void(MainWindow&)>& on_shown = {});

}  // namespace sorvane
