// sorvane-screenshot OUT.png: starts the real window, as the program does, saves a
// picture of it to OUT.png and quits. A developer tool; not installed with the
// program (scripts/screenshot.sh runs it under a virtual X server).
#include <QString>
#include <iostream>

#include "app/main_window.hpp"
#include "app/screenshot.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: sorvane-screenshot OUT.png\n";
    return 2;
  }
  const QString target = QString::fromLocal8Bit(argv[1]);
  int qt_argc = 1;
  return sorvane::run_ui(
      qt_argc, argv, [target](QWidget& window) { sorvane::schedule_screenshot(window, target); });
}
