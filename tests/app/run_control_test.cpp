/*
 * Drives the Run button from click to closing box and checks what a run leaves in the window, the
 * logs and the folders. Tests fill the ingest folder before they open the window, whose first
 * preview enables Run, then click and let the event loop turn until the run ends. Failures are
 * provoked from outside, mostly by changing the tree between that preview and the click, or by
 * putting a regular file where a folder has to be.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/environment.hpp"
#include "core/time_stamps.hpp"
#include "window_fixture.hpp"

namespace sorvane {
namespace {

using testing_support::entry_names;
using testing_support::RUN_HEADER;
using testing_support::SCAN_HEADER;
using testing_support::WindowTest;
using testing_support::write_file;

constexpr const char* RUN_FAILED_TITLE = "ERR_RUN_FAILED - Processing failed";
constexpr const char* RUN_FAILED_MESSAGE =
    "An unexpected error occurred during processing. Check 90_LOGS/system/error.log for details.";
constexpr const char* NO_FILES_STATUS = "Coloque arquivos na pasta 00_INGEST e clique em Executar.";

class RunControl : public WindowTest {
 protected:
  // The project folder a run started now would create, made a regular file so
  // that the job itself fails (for this minute and the next).
  void make_project_folder_impossible() {
    const std::time_t now = std::time(nullptr);
    // A click at 10:15:59 can reach the job at 10:16, so both stamps are blocked.
    for (std::time_t when : {now, now + 60}) {
      write_file(runtime.processed() / ("CLIENT_PROJECT_" + folder_stamp(when)), "in the way");
    }
  }

  bool has_run_failed_report() const {
    for (const std::string& line : error_report()) {
      // Only the start of the line is compared, which leaves the exception's text free.
      if (line.rfind("[ERROR] [ui_controller] ERR_RUN_FAILED exception=", 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(RunControl, RunWithThreeFilesCountsToThreeAndShowsTheJobLog) {
  add_ingest_files(3);
  MainWindow& w = open_window();
  std::vector<int> values;
  QObject::connect(w.prog(), &QProgressBar::valueChanged, [&](int value) {
    // The filter keeps counts of this batch only; while the bar spins its maximum is 0.
    if (w.prog()->maximum() == 3) values.push_back(value);
  });

  w.btn_run()->click();
  // The click only starts the run. No event loop has turned since, so these checks see the window
  // before the job can report.
  EXPECT_TRUE(controller().is_running);
  EXPECT_FALSE(w.btn_run()->isEnabled());
  EXPECT_EQ(text(w.status_var()), "Processando...");
  EXPECT_EQ(w.prog()->maximum(), 0) << "the bar spins until the batch is checked";

  ASSERT_TRUE(wait_for_run_end());
  EXPECT_EQ(w.prog()->maximum(), 3);
  EXPECT_EQ(w.prog()->value(), 3);
  // The bar takes the job's latest count at its own pace: it may skip a count,
  // never goes back, and ends on the last file.
  ASSERT_FALSE(values.empty());
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << ::testing::PrintToString(values);
  EXPECT_EQ(values.back(), 3);

  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].kind, "info");
  EXPECT_EQ(boxes.boxes[0].title, "Concluido");
  const std::string prefix = "Processamento concluido.\n\nJob log:\n";
  ASSERT_EQ(boxes.boxes[0].message.rfind(prefix, 0), 0u) << boxes.boxes[0].message;
  const std::string after = boxes.boxes[0].message.substr(prefix.size());
  // The path ends at the next blank line. Without one, find gives npos and substr keeps the whole
  // rest.
  const std::filesystem::path job_log = after.substr(0, after.find("\n\n"));
  EXPECT_TRUE(std::filesystem::is_regular_file(job_log)) << job_log;

  EXPECT_EQ(text(w.status_var()), NO_FILES_STATUS);
  EXPECT_EQ(text(w.preview_var()), "Nenhum arquivo encontrado em 00_INGEST.");
  EXPECT_FALSE(w.btn_run()->isEnabled());
  EXPECT_TRUE(entry_names(runtime.ingest()).empty());
}

TEST_F(RunControl, OneRunLogsItsStepsInOrder) {
  add_ingest_files(3);
  MainWindow& w = open_window();
  const std::size_t before = system_log().size();

  w.btn_run()->click();
  ASSERT_TRUE(wait_for_run_end());

  std::vector<std::string> lines = system_log();
  // Opening the window has already logged its own preview, so those lines are cut off and index 0
  // is the first line of the run.
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
  // Entries equal to this marker are dropped, so they neither count among the eleven nor shift the
  // indexes below.
  std::erase_if(lines, [](const std::string& line) { return line == "<bad time stamp>"; });
  const std::string tags =
      "[INFO] [ui_controller] TAGS_APPLIED client=CLIENT project=PROJECT source=ui";
  ASSERT_EQ(lines.size(), 11u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], RUN_HEADER);
  EXPECT_EQ(lines[1], SCAN_HEADER);
  // Two equal lines are expected: the preview at the start of the run applies the tags, then start
  // processing applies them itself.
  EXPECT_EQ(lines[2], tags);
  EXPECT_EQ(lines[3], tags);
  EXPECT_EQ(lines[4].rfind("[INFO] [folders_module] JOB_START ", 0), 0u) << lines[4];
  EXPECT_EQ(lines[5], "[INFO] [folders_module] JOB_END ok=3 fail=0");
  // The report's page, then its PDF.
  EXPECT_EQ(lines[6].rfind("[INFO] [folders_module] JOB_REPORT path=", 0), 0u) << lines[6];
  EXPECT_TRUE(lines[6].ends_with(".html")) << lines[6];
  EXPECT_EQ(lines[7].rfind("[INFO] [folders_module] JOB_REPORT path=", 0), 0u) << lines[7];
  EXPECT_TRUE(lines[7].ends_with(".pdf")) << lines[7];
  EXPECT_EQ(lines[8].rfind("[INFO] [folders_module] MHL_GENERATION path=", 0), 0u) << lines[8];
  // The closing preview scans and applies the tags once more, after the job's last line.
  EXPECT_EQ(lines[9], SCAN_HEADER);
  EXPECT_EQ(lines[10], tags);
}

TEST_F(RunControl, ABatchThatChangedSinceThePreviewIsRefused) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string title;
    std::string message;
  };
  const Case cases[] = {
      {"sub-folder added",
       [&] { std::filesystem::create_directories(runtime.ingest() / "CARD_B"); },
       "ERR_INGEST_HAS_FOLDERS - Execucao bloqueada",
       "Pastas detectadas em 00_INGEST. Remova as pastas antes de executar.\n\nPastas:\nCARD_B"},
      {"files removed",
       [&] {
         for (const auto& name : entry_names(runtime.ingest()))
           std::filesystem::remove(runtime.ingest() / name);
       },
       "ERR_NO_FILES_IN_INGEST - Sem arquivos", "Nenhum arquivo encontrado em 00_INGEST."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused run files nothing, so the first case leaves its files and CARD_B behind; they
    // would spoil the second.
    std::filesystem::remove_all(runtime.ingest());
    add_ingest_files(2);
    boxes.boxes.clear();
    MainWindow& w = open_window();
    ASSERT_TRUE(w.btn_run()->isEnabled());
    // The change comes after the preview that enabled Run, so the run itself has to notice it.
    c.change();

    w.btn_run()->click();
    ASSERT_TRUE(wait_for_run_end());

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, "error");
    EXPECT_EQ(boxes.boxes[0].title, c.title);
    EXPECT_EQ(boxes.boxes[0].message, c.message);
    EXPECT_FALSE(w.btn_run()->isEnabled());
    // A maximum of 0 would mean the bar still spins.
    EXPECT_GT(w.prog()->maximum(), 0);
    EXPECT_EQ(w.prog()->value(), 0);
    EXPECT_TRUE(entry_names(runtime.processed()).empty()) << "nothing was filed";
    EXPECT_EQ(count_in_system_log(RUN_HEADER), 1);
    // Dropping the logs lets the next case count its single RUN header from zero.
    std::filesystem::remove_all(runtime.root() / "90_LOGS");
  }
}

TEST_F(RunControl, ASecondRunWhileOneIsActiveOnlyLogsAWarning) {
  add_ingest_files(3);
  MainWindow& w = open_window();
  w.btn_run()->click();
  ASSERT_TRUE(controller().is_running);
  const auto lines_before = system_log();
  const std::string status = text(w.status_var());
  const int maximum = w.prog()->maximum();

  // The controller is called directly because a click on the disabled button would do nothing.
  controller().on_run(w.client_entry()->text(), w.project_entry()->text(), w.prog(), w.status_var(),
                      w.btn_run(), [&] { w.preview_refresh(); });

  auto lines = system_log();
  // No event loop turns between the two readings of the log, so the active run adds nothing. One
  // extra line also shows that the refused call did not run its preview callback, which would log
  // a scan.
  ASSERT_EQ(lines.size(), lines_before.size() + 1);
  EXPECT_EQ(lines.back(), "[WARNING] [ui_controller] RUN_IGNORED_ALREADY_RUNNING");
  EXPECT_EQ(text(w.status_var()), status);
  EXPECT_EQ(w.prog()->maximum(), maximum);
  EXPECT_TRUE(controller().is_running);

  ASSERT_TRUE(wait_for_run_end());
  EXPECT_EQ(boxes.boxes.size(), 1u);
  lines = system_log();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            // A single JOB_START shows that the second request was dropped, not
                            // queued behind the first.
                            return line.find("JOB_START") != std::string::npos;
                          }),
            1);
}

TEST_F(RunControl, AJobThatRaisesIsReportedAndShownInTheFixedBox) {
  add_ingest_files(3);
  MainWindow& w = open_window();
  make_project_folder_impossible();

  w.btn_run()->click();
  ASSERT_TRUE(wait_for_run_end());

  EXPECT_TRUE(has_run_failed_report()) << ::testing::PrintToString(error_report());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].kind, "error");
  EXPECT_EQ(boxes.boxes[0].title, RUN_FAILED_TITLE);
  EXPECT_EQ(boxes.boxes[0].message, RUN_FAILED_MESSAGE);
  EXPECT_EQ(text(w.status_var()), "Pronto.");
  EXPECT_EQ(w.prog()->value(), 0);
  EXPECT_GT(w.prog()->maximum(), 0);
  EXPECT_TRUE(w.btn_run()->isEnabled()) << "the closing preview found the files again";
  EXPECT_EQ(entry_names(runtime.ingest()).size(), 3u);
}

// Failures before the worker takes over end the run soundly instead of leaving
// Run disabled for good.
TEST_F(RunControl, AFailureBeforeTheJobStartsEndsTheRunAndRunWorksAgain) {
  struct Case {
    const char* name;
    const char* blocked_folder;  // made a regular file after the last preview
    // False when 90_LOGS itself is blocked: the error report lies beneath it, so only the box can
    // tell the user.
    bool report_written;
  };
  const Case cases[] = {
      {"scan of start processing fails", "10_PROCESSED", true},
      {"RUN header fails", "90_LOGS", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts the case without old reports, so one found later belongs to this run.
    std::filesystem::remove_all(runtime.root() / "90_LOGS");
    add_ingest_files(2);
    boxes.boxes.clear();
    MainWindow& w = open_window();
    ASSERT_TRUE(w.btn_run()->isEnabled());
    const std::filesystem::path blocked = runtime.root() / c.blocked_folder;
    // The folder has to go first, since a regular file cannot be written over a directory.
    std::filesystem::remove_all(blocked);
    write_file(blocked, "in the way");

    w.btn_run()->click();
    ASSERT_TRUE(wait_for_run_end(5000));

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, RUN_FAILED_TITLE);
    EXPECT_EQ(boxes.boxes[0].message, RUN_FAILED_MESSAGE);
    EXPECT_GT(w.prog()->maximum(), 0) << "the bar no longer spins";
    EXPECT_EQ(w.prog()->value(), 0);

    // The blocking file is removed before the folder is made again, as create_directories fails on
    // a path held by a regular file. The second run needs the whole tree back.
    std::filesystem::remove(blocked);
    std::filesystem::create_directories(blocked);
    if (c.report_written) {
      EXPECT_TRUE(has_run_failed_report());
    }

    boxes.boxes.clear();
    // The folder has only just come back, so a fresh preview is asked for before Run is pressed
    // again.
    w.btn_scan()->click();
    ASSERT_TRUE(w.btn_run()->isEnabled());
    w.btn_run()->click();
    ASSERT_TRUE(wait_for_run_end());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, "info");
  }
}

// The preview of start processing comes first: when it fails, the run ends there,
// before its own tag application, and the job never starts.
TEST_F(RunControl, APreviewThatFailsInStartProcessingEndsTheRunThere) {
  add_ingest_files(2);
  MainWindow& w = open_window();
  // Opening the window has applied the original tag. This is the value that must survive the
  // failed run.
  ASSERT_EQ(get_environment("KELM_CLIENT_TAG"), "CLIENT");
  {
    // Without the blocker, the edit would schedule a preview of its own, which could apply "Other"
    // and hide whether the run did. Signals work again when the scope ends.
    const QSignalBlocker no_debounced_preview(w.client_entry());
    w.client_entry()->setText("Other");
  }

  w.btn_run()->click();
  ASSERT_TRUE(controller().is_running);
  // The RUN header is written; the SCAN header 1 ms later cannot be.
  std::filesystem::remove_all(runtime.root() / "90_LOGS");
  write_file(runtime.root() / "90_LOGS", "in the way");
  ASSERT_TRUE(wait_for_run_end(5000));

  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, RUN_FAILED_TITLE);
  EXPECT_EQ(get_environment("KELM_CLIENT_TAG"), "CLIENT") << "the tags were not applied";
  EXPECT_EQ(entry_names(runtime.ingest()).size(), 2u);
  EXPECT_TRUE(entry_names(runtime.processed()).empty());
}

TEST_F(RunControl, ClosingTheWindowDuringARunStopsTheJobWithoutPartialCopies) {
  // Enough that the job cannot file them all between its first file and the close.
  constexpr int FILE_COUNT = 40;
  const std::string content(16 * 1024 * 1024, 'x');
  add_ingest_files(FILE_COUNT, content);
  MainWindow& w = open_window();

  QEventLoop first_file_done;
  // Connected before the click, so the first count cannot be missed. The check on the maximum
  // ignores values set before the batch size is known.
  QObject::connect(w.prog(), &QProgressBar::valueChanged, &first_file_done, [&](int value) {
    if (value >= 1 && w.prog()->maximum() == FILE_COUNT) first_file_done.quit();
  });
  // Bounds the wait at thirty seconds, so a job that never reports cannot hang the test.
  QTimer::singleShot(30000, &first_file_done, &QEventLoop::quit);
  w.btn_run()->click();
  first_file_done.exec();
  // A run that had already ended would make the close prove nothing.
  ASSERT_TRUE(controller().is_running);

  close_window();

  // The folders are read only after the close returns; the sizes and counts below hold only if the
  // job has stopped writing by then.
  const auto left = entry_names(runtime.ingest());
  EXPECT_FALSE(left.empty()) << "the run was stopped before the batch was filed";
  for (const auto& name : left) {
    EXPECT_EQ(std::filesystem::file_size(runtime.ingest() / name), content.size()) << name;
  }
  std::size_t copies = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(runtime.processed())) {
    // Only regular files directly inside a _VIDEOS folder count as copies; whatever else the job
    // writes to the project is skipped.
    if (!entry.is_regular_file() || entry.path().parent_path().filename() != "_VIDEOS") {
      continue;
    }
    ++copies;
    EXPECT_EQ(entry.file_size(), content.size()) << entry.path();
  }
  // With 3 copies filed, 37 files must be left to make 40. A file in both places raises the sum,
  // and one in neither lowers it.
  EXPECT_EQ(copies + left.size(), static_cast<std::size_t>(FILE_COUNT));
}

}  // namespace
}  // namespace sorvane
