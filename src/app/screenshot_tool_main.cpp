// sorvane-screenshot OUT.png [CHECK_FOLDER | --mirrors]: starts the real window,
// as the program does, saves a picture of it to OUT.png and quits; with
// CHECK_FOLDER, the picture is of the window once it has checked that folder,
// with the result box; with --mirrors, of the window with its mirrors menu open. A developer tool;
// not installed with the program (scripts/screenshot.sh runs it under a virtual X server).
#include <QString>
#include <filesystem>
#include <iostream>

#include "app/main_window.hpp"
#include "app/screenshot.hpp"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: sorvane-screenshot OUT.png [CHECK_FOLDER | --mirrors]\n";
    return 2;
  }
  const QString target = QString::fromLocal8Bit(argv[1]);
  const std::filesystem::path check = argc == 3 ? std::filesystem::path(argv[2]) : "";
  int qt_argc = 1;
  return sorvane::run_ui(qt_argc, argv, [target, check](sorvane::MainWindow& window) {
    if (check == "--mirrors") {
      sorvane::schedule_mirrors_screenshot(window, target);
    } else if (check.empty()) {
      sorvane::schedule_screenshot(window.root(), target);
    } else {
      sorvane::schedule_check_screenshot(window, target, check);
    }
  });
}
