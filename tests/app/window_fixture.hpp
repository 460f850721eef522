#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/fakes.hpp"
#include "app/main_window.hpp"
#include "app/ui_controller.hpp"
#include "support/job_runtime.hpp"

namespace sorvane::testing_support {

inline constexpr const char* SCAN_HEADER = "[INFO] [system] ===== EXECUTION: SCAN =====";
inline constexpr const char* RUN_HEADER = "[INFO] [system] ===== EXECUTION: RUN =====";

// The real window on a fresh runtime tree, with recorded boxes and desktop shell.
// The first-run flag exists unless a test removes it, so the terms notice stays away.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() { write_file(runtime.root() / "system/first_run.flag", "shown\n"); }

  ~WindowTest() override { close_window(); }

  // Builds a new window and runs what start-up runs before the event loop.
  MainWindow& open_window() {
    close_window();
    root = std::make_unique<QWidget>();
    window = std::make_unique<MainWindow>(*root, boxes, shell, preview_delay);
    window->start();
    return *window;
  }

  // As closing does: the controller stops and joins a running job first.
  void close_window() {
    window.reset();
    root.reset();
  }

  UIController& controller() { return window->controller(); }

  void add_ingest_files(int count, const std::string& content = "data") {
    for (int i = 1; i <= count; ++i) {
      write_file(runtime.ingest() / ("clip" + std::to_string(i) + ".mov"), content);
    }
  }

  std::vector<std::string> system_log() const { return log_messages(runtime.system_log()); }
  std::vector<std::string> error_report() const { return log_messages(runtime.error_report()); }

  long count_in_system_log(const std::string& message) const {
    const auto lines = system_log();
    return std::count(lines.begin(), lines.end(), message);
  }

  std::string text(QLabel* label) const { return label->text().toStdString(); }

  // Waits until the run in progress has ended in its box.
  bool wait_for_run_end(int timeout_ms = 20000) {
    return QTest::qWaitFor([&] { return !controller().is_running && !boxes.boxes.empty(); },
                           timeout_ms);
  }

  JobRuntime runtime;
  std::chrono::milliseconds preview_delay = MainWindow::PREVIEW_DELAY;  // for the next open_window
  FakeMessageBox boxes;
  FakeDesktopShell shell;
  std::unique_ptr<QWidget> root;
  std::unique_ptr<MainWindow> window;
};

}  // namespace sorvane::testing_support
