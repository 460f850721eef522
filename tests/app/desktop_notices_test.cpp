// What the desktop hears of a task: the notification at its end while the
// window is not the active one, the task bar's progress, and nothing at all,
// without a failure, where there is no bus.
#include "app/desktop_notices.hpp"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QString>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mhl/file_hash.hpp"
#include "mhl/generation_builder.hpp"
#include "mhl/history.hpp"
#include "notice_service.hpp"
#include "session_bus.hpp"
#include "window_fixture.hpp"

namespace sorvane::testing_support {

namespace {

namespace fs = std::filesystem;

// A bus connection runs on Qt's own D-Bus thread, which ThreadSanitizer cannot
// follow (neither Qt nor libdbus is built with it) and reports as races inside
// them. The address-sanitizer build runs these tests; without a bus the window
// makes no connection, as every other window test under ThreadSanitizer shows.
[[maybe_unused]] constexpr const char* NOT_UNDER_TSAN =
    "Qt's D-Bus thread races inside uninstrumented Qt and libdbus";

// Sets an environment variable (or removes it) for one test.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvironmentVariable() {
    if (before_) {
      setenv(name_, before_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> before_;
};

class DesktopNoticesTest : public WindowTest {
 protected:
  fs::path project = runtime.processed() / "Acme_Spot_261215_1150";

  void make_project() {
    write_file(project / "_VIDEOS/A001.MOV", "frames");
    mhl::GenerationBuilder builder(mhl::Process::transfer, "v-test", 1797335400);
    builder.add_file(
        "_VIDEOS/A001.MOV", 6, 1797335400, mhl::HashFormat::xxh64,
        mhl::hash_file(project / "_VIDEOS/A001.MOV", {mhl::HashFormat::xxh64}).front());
    mhl::write_generation(project, std::move(builder));
  }

  void check_project(MainWindow& w) {
    chooser.chosen = project;
    controller().set_folder_chooser(chooser);
    w.btn_check()->click();
    ASSERT_TRUE(wait_for_run_end());
  }

  FakeFolderChooser chooser;
};

TEST_F(DesktopNoticesTest, TheEndOfARunAndOfACheckIsNotifiedWhileTheWindowIsNotActive) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << NOT_UNDER_TSAN;
#endif
  SessionBus bus;
  const EnvironmentVariable address("DBUS_SESSION_BUS_ADDRESS", bus.address());
  NoticeService service(bus.address());
  make_project();
  add_ingest_files(2);
  MainWindow& w = open_window();  // never shown, so never the active window
  ASSERT_FALSE(w.root().isActiveWindow());

  w.btn_run()->click();
  ASSERT_TRUE(wait_for_run_end());
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.notices.size() == 1; }, 5000));
  boxes.boxes.clear();
  check_project(w);
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.notices.size() == 2; }, 5000));

  EXPECT_EQ(service.notices[0].app_name, "Sorvane");
  EXPECT_EQ(service.notices[0].body, "2 arquivos arquivados");
  EXPECT_EQ(service.notices[1].body, "Todos os arquivos conferem");
  EXPECT_EQ(service.notices[1].hints.value("desktop-entry").toString().toStdString(),
            SORVANE_APP_ID);

  // The user who looks at the window needs no notice.
  w.root().show();
  w.root().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.root()));
  boxes.boxes.clear();
  check_project(w);
  QTest::qWait(200);
  EXPECT_EQ(service.notices.size(), 2u);
}

// The task bar's progress, as the launcher-entry signal carries it.
TEST(DbusNotices, ReportsProgressOnTheTaskBarAndTakesItAway) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << NOT_UNDER_TSAN;
#endif
  SessionBus bus;
  const EnvironmentVariable address("DBUS_SESSION_BUS_ADDRESS", bus.address());
  NoticeService service(bus.address());
  {
    DbusNotices notices("example.Test");
    notices.show_progress(0.25);
    notices.show_progress(0.5);
    notices.hide_progress();
    notices.hide_progress();  // once is enough
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.progress.size() == 3; }, 5000));
  }
  QTest::qWait(50);
  ASSERT_EQ(service.progress.size(), 3u);
  EXPECT_EQ(service.progress[0].app_uri, "application://example.Test.desktop");
  EXPECT_DOUBLE_EQ(service.progress[0].progress, 0.25);
  EXPECT_TRUE(service.progress[0].visible);
  EXPECT_DOUBLE_EQ(service.progress[1].progress, 0.5);
  EXPECT_FALSE(service.progress[2].visible);
}

// No bus at all, or an address where no bus listens: the run and the check end
// as ever, with their boxes.
TEST_F(DesktopNoticesTest, WithoutABusRunsAndChecksEndAsEver) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << NOT_UNDER_TSAN;
#endif
  const std::vector<std::optional<std::string>> addresses = {
      std::nullopt, "unix:path=" + (runtime.root() / "no-bus-here").string()};
  const EnvironmentVariable no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
  make_project();
  for (const auto& bus_address : addresses) {
    SCOPED_TRACE(bus_address.value_or("no address"));
    const EnvironmentVariable address("DBUS_SESSION_BUS_ADDRESS", bus_address);
    EXPECT_EQ(session_bus_address().has_value(), bus_address.has_value());
    add_ingest_files(1);
    boxes.boxes.clear();
    MainWindow& w = open_window();
    w.btn_run()->click();
    ASSERT_TRUE(wait_for_run_end());
    EXPECT_EQ(boxes.boxes.at(0).title, "Concluido");
    boxes.boxes.clear();
    check_project(w);
    EXPECT_EQ(boxes.boxes.at(0).title, "Conferencia concluida");
  }
}

}  // namespace
}  // namespace sorvane::testing_support
