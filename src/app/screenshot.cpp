#include "app/screenshot.hpp"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <iostream>

namespace sorvane {

namespace {

// After the first-run notice would have appeared, so the shot shows the settled window.
constexpr int SCREENSHOT_DELAY_MS = 600;

}  // namespace

void schedule_screenshot(QWidget& window, const QString& target) {
  QTimer::singleShot(SCREENSHOT_DELAY_MS, &window, [&window, target] {
    if (!window.grab().save(target, "PNG")) {
      std::cerr << "could not save the screenshot to " << target.toStdString() << '\n';
      QApplication::exit(2);
      return;
    }
    QApplication::quit();
  });
}

}  // namespace sorvane
