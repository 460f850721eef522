#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace sorvane {

class MessageBox;
class DesktopShell;

// The object behind the window. It runs on the UI thread only; the worker thread
// of a run reaches it solely through callbacks posted to the UI thread.
class UIController : public QObject {
  Q_OBJECT

 public:
  UIController(QWidget* root, MessageBox& messagebox, DesktopShell& shell);
  ~UIController() override;

  QWidget* root;
  MessageBox& messagebox;
  DesktopShell& shell;
  bool is_running = false;

  // Folder shortcuts.
  void on_open_logs();
  void on_open_ingest();
  void on_open_processed();
  void open_path(const std::string& path_str);

  // Scan preview.
  void update_preview(const QString& client_value, const QString& project_value,
                      QLabel* preview_var, QLabel* status_var, QPushButton* btn_run);

  // Run control.
  void on_run(const QString& client_value, const QString& project_value, QProgressBar* prog,
              QLabel* status_var, QPushButton* btn_run,
              std::function<void()> update_preview_callback);

  // Beta ID, web forms and first-run notice (ui_controller_beta.cpp).
  std::string refresh_beta_id(QLabel* beta_var);
  void on_register(QLabel* beta_var);
  void on_feedback(QLabel* beta_var);
  void maybe_first_run_popup(QLabel* beta_var, const std::function<void()>& on_register_callback);
};

}  // namespace sorvane
