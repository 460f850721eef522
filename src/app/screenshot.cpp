#include "app/screenshot.hpp"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QPoint>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <iostream>

#include "app/main_window.hpp"
#include "app/ui_controller.hpp"

namespace sorvane {

namespace {

// After the first-run notice would have appeared, so the shot shows the settled window.
constexpr int SCREENSHOT_DELAY_MS = 600;
// How often the check's result box is looked for, and how long it is left to draw.
constexpr int BOX_POLL_MS = 50;
constexpr int BOX_SETTLE_MS = 300;
constexpr int BOX_GAP = 12;

bool save(const QPixmap& picture, const QString& target) {
  if (picture.save(target, "PNG")) return true;
  std::cerr << "could not save the screenshot to " << target.toStdString() << '\n';
  QApplication::exit(2);
  return false;
}

// The window and the box over it, as they stand on the screen.
void grab_window_and_box(QWidget& window, QWidget& box, const QString& target) {
  const QRect area = window.frameGeometry().united(box.frameGeometry()).adjusted(-8, -8, 8, 8);
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect shown = area.intersected(screen->geometry());
  if (!save(screen->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height()), target)) {
    std::exit(2);  // the box's event loop would keep the program open
  }
}

}  // namespace

void schedule_screenshot(QWidget& window, const QString& target) {
  QTimer::singleShot(SCREENSHOT_DELAY_MS, &window, [&window, target] {
    if (save(window.grab(), target)) QApplication::quit();
  });
}

void schedule_check_screenshot(MainWindow& window, const QString& target,
                               const std::filesystem::path& folder) {
  auto* poll = new QTimer(&window.root());
  poll->setInterval(BOX_POLL_MS);
  QObject::connect(poll, &QTimer::timeout, &window.root(), [&window, poll, target] {
    QWidget* box = QApplication::activeModalWidget();
    if (box == nullptr || !box->isVisible()) return;
    poll->stop();
    // Beside the window rather than over it, so the picture shows both: the
    // virtual display has no window manager to place it.
    const QRect frame = window.root().frameGeometry();
    box->move(frame.right() + BOX_GAP, frame.top());
    QTimer::singleShot(BOX_SETTLE_MS, box, [&window, box, target] {
      grab_window_and_box(window.root(), *box, target);
      // The box's own event loop ends first; the program's then quits.
      if (auto* dialog = qobject_cast<QDialog*>(box)) dialog->reject();
      QTimer::singleShot(BOX_SETTLE_MS, &window.root(), [] { QApplication::quit(); });
    });
  });
  QTimer::singleShot(SCREENSHOT_DELAY_MS, &window.root(), [&window, poll, folder] {
    poll->start();
    window.controller().check_folder(folder);
  });
}

void schedule_mirrors_screenshot(MainWindow& window, const QString& target) {
  QTimer::singleShot(SCREENSHOT_DELAY_MS, &window.root(), [&window, target] {
    QPushButton* button = window.btn_mirrors();
    QMenu* menu = window.mirrors_menu();
    window.refresh_mirrors();
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    QTimer::singleShot(BOX_SETTLE_MS, &window.root(), [&window, menu, target] {
      grab_window_and_box(window.root(), *menu, target);
      menu->hide();
      QApplication::quit();
    });
  });
}

}  // namespace sorvane
