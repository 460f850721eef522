/*
 * Builds the application, then the widget, message box and shell that the window borrows, then the
 * window itself, and last enters the event loop. A failure while setting up folders or the window
 * returns before root is shown.
 */
#include <QApplication>
#include <QWidget>
#include <exception>
#include <memory>

#include "app/desktop_entry.hpp"
#include "app/desktop_shell.hpp"
#include "app/main_window.hpp"
#include "app/message_box.hpp"
#include "app/qt_translations.hpp"
#include "app/startup_failure.hpp"
#include "core/settings.hpp"
#include "folders/job_settings.hpp"

namespace sorvane {

int run_ui(int argc, char** argv, const std::function<void(MainWindow&)>& on_shown) {
  QApplication app(argc, argv);
  name_desktop_entry();
  install_qt_translations(app);
  QWidget root;
  QtMessageBox messagebox(&root);
  QtDesktopShell shell;

  // Declared after root, messagebox and shell, so it is destroyed before the objects it refers to.
  std::unique_ptr<MainWindow> window;
  try {
    // The first settings record creates the runtime tree; the job keeps it.
    setup_folders_module(settings());
    window = std::make_unique<MainWindow>(root, messagebox, shell);
    window->start();
  } catch (...) {
    return report_startup_failure(messagebox, std::current_exception());
  }

  root.show();
  if (on_shown) on_shown(*window);
  return QApplication::exec();
}

}  // namespace sorvane
