#include <gtest/gtest.h>

#include <QApplication>

// Widget tests run headless; set the platform before QApplication exists so that
// test discovery at build time works without a display too.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The window tells the desktop's session bus when a task ends while it is not
  // active, which a test window never is: no test reaches the bus of the
  // desktop it runs on. The tests of those messages start a bus of their own.
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  qunsetenv("XDG_RUNTIME_DIR");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
