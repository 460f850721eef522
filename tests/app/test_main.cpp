#include <gtest/gtest.h>

#include <QApplication>

// Widget tests run headless; set the platform before QApplication exists so that
// test discovery at build time works without a display too.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
