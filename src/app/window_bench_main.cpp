// sorvane-window-bench ROUNDS COMMAND: starts the real window, as the program does,
// and files ROUNDS batches through it the way a user does: before each round it
// runs COMMAND (a shell command that stages the batch into 00_INGEST and may do
// anything else, such as timing the launcher), presses Scan, then Run, and answers
// the closing box. Prints one line per round on stdout: the time from the press of
// Run to the closing box, and the resident memory before, at its peak during the
// round, and after it. A developer tool (bench/window_vs_launcher.sh runs it under a
// virtual X server); not installed with the program.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "app/main_window.hpp"
#include "core/messages.hpp"

namespace {

constexpr int POLL_MS = 5;
constexpr int SETTLE_MS = 300;  // after the box, before the memory is read

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Starts the peak (VmHWM) again from the current resident size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

QPushButton* button(QWidget& window, std::string_view key) {
  const QString label = QString::fromStdString(sorvane::tr(key));
  for (QPushButton* candidate : window.findChildren<QPushButton*>()) {
    if (candidate->text() == label) return candidate;
  }
  return nullptr;
}

class Rounds : public QObject {
 public:
  Rounds(QWidget& window, int rounds, std::string command)
      : window_(window), rounds_left_(rounds), command_(std::move(command)) {
    poll_.setInterval(POLL_MS);
    connect(&poll_, &QTimer::timeout, this, [this] { check_for_box(); });
  }

  void start_round() {
    if (rounds_left_-- == 0) {
      QApplication::quit();
      return;
    }
    if (std::system(command_.c_str()) != 0) {
      std::cerr << "sorvane-window-bench: the command before the round failed\n";
      QApplication::exit(1);
      return;
    }
    QPushButton* scan = button(window_, "ui.scan");
    QPushButton* run = button(window_, "ui.run");
    if (scan == nullptr || run == nullptr) {
      std::cerr << "sorvane-window-bench: no Scan or Run button\n";
      QApplication::exit(1);
      return;
    }
    scan->click();
    if (!run->isEnabled()) {
      std::cerr << "sorvane-window-bench: Run is disabled: nothing staged?\n";
      QApplication::exit(1);
      return;
    }
    rss_before_ = status_kib("VmRSS");
    reset_peak();
    clock_.start();
    run->click();  // returns at once: the job runs on the window's worker thread
    poll_.start();
  }

 private:
  // The closing box is modal: it runs its own event loop, where this timer keeps firing.
  void check_for_box() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    poll_.stop();
    const double seconds = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    const std::string title = box->windowTitle().toStdString();
    box->button(QMessageBox::Ok)->click();
    QTimer::singleShot(SETTLE_MS, this, [this, seconds, title] {
      std::printf(
          "round seconds=%.3f rss_before_kib=%ld peak_kib=%ld rss_after_kib=%ld box=\"%s\"\n",
          seconds, rss_before_, status_kib("VmHWM"), status_kib("VmRSS"), title.c_str());
      std::fflush(stdout);
      start_round();
    });
  }

  QWidget& window_;
  int rounds_left_;
  std::string command_;
  QTimer poll_;
  QElapsedTimer clock_;
  long rss_before_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: sorvane-window-bench ROUNDS COMMAND\n";
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const std::string command = argv[2];
  int qt_argc = 1;
  Rounds* driver = nullptr;
  const int status = sorvane::run_ui(qt_argc, argv, [&](sorvane::MainWindow& window) {
    std::printf("idle rss_kib=%ld\n", status_kib("VmRSS"));
    std::fflush(stdout);
    driver = new Rounds(window.root(), rounds, command);
    QTimer::singleShot(SETTLE_MS, driver, [driver] { driver->start_round(); });
  });
  delete driver;
  return status;
}
