// How a run ends as the user meets it: the results box, focus, the tag fields, the
// bar's text, cancelling with Esc, and the boxes of a run that cannot start.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fileops/drive_watch.hpp"
#include "folders/batch_room.hpp"
#include "folders/job.hpp"
#include "window_fixture.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using testing_support::entry_names;
using testing_support::WindowTest;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The one project folder the run created under 10_PROCESSED.
fs::path only_project(const fs::path& processed) {
  const auto names = entry_names(processed);
  return names.size() == 1 ? processed / names[0] : fs::path();
}

class RunOutcome : public WindowTest {
 protected:
  // The real job, with a hook on the worker thread at every per-file report.
  void wrap_job(std::function<void(std::size_t current)> on_file) {
    controller().set_job([on_file](const ProgressCallback& files, std::stop_token stop,
                                   const ByteProgressCallback& bytes) {
      return run(
          [&](std::size_t current, std::size_t total) {
            on_file(current);
            files(current, total);
          },
          stop, bytes);
    });
  }
};

TEST_F(RunOutcome, AllFiledGivesTheDefinedBoxNamingTheFolderAndItsButtonOpensIt) {
  add_ingest_files(2);
  MainWindow& w = open_window();
  boxes.action_answers.push_back(true);

  w.btn_run()->click();
  ASSERT_TRUE(wait_for_run_end());

  const fs::path project = only_project(runtime.processed());
  ASSERT_FALSE(project.empty());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  const auto& box = boxes.boxes[0];
  EXPECT_EQ(box.kind, "info");
  EXPECT_EQ(box.title, "Concluido");
  EXPECT_EQ(box.message.rfind("Processamento concluido.\n\nJob log:\n", 0), 0u) << box.message;
  EXPECT_TRUE(contains(box.message, "\n\nPasta do projeto:\n" + project.string())) << box.message;
  // Copies are checked by default, and the box names the hash.
  EXPECT_TRUE(contains(box.message, "verificadas")) << box.message;
  EXPECT_TRUE(contains(box.message, "xxh64")) << box.message;
  EXPECT_EQ(box.action, "Abrir pasta do projeto");
  EXPECT_EQ(shell.opened_folders, (std::vector<std::string>{project.string()}));
}

// The closing box offers the project folder, the report's page and its PDF (and
// the check a history allows); the PDF's button opens the PDF.
TEST_F(RunOutcome, TheClosingBoxOpensTheReportsPageOrItsPdf) {
  add_ingest_files(2);
  MainWindow& w = open_window();
  boxes.choose_labelled = "Abrir PDF";

  w.btn_run()->click();
  ASSERT_TRUE(wait_for_run_end());

  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].actions,
            (std::vector<std::string>{"Abrir pasta do projeto", "Abrir relatorio", "Abrir PDF",
                                      "Conferir agora"}));
  ASSERT_EQ(shell.opened_urls.size(), 1u);
  EXPECT_TRUE(shell.opened_urls[0].starts_with("file://")) << shell.opened_urls[0];
  EXPECT_TRUE(shell.opened_urls[0].ends_with(".pdf")) << shell.opened_urls[0];
  EXPECT_TRUE(shell.opened_folders.empty());
}

TEST_F(RunOutcome, AFailedFileGivesTheWarningBoxWithTheCountsAndTheFolder) {
  add_ingest_files(3);
  MainWindow& w = open_window();
  // Taken away after the job's scan: that file alone fails.
  const fs::path vanishing = runtime.ingest() / entry_names(runtime.ingest()).back();
  wrap_job([&](std::size_t current) {
    if (current == 0) fs::remove(vanishing);
  });

  w.btn_run()->click();
  ASSERT_TRUE(wait_for_run_end());

  const fs::path project = only_project(runtime.processed());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  const auto& box = boxes.boxes[0];
  EXPECT_EQ(box.kind, "warning");
  EXPECT_EQ(box.title, "Concluido com falhas");
  EXPECT_TRUE(contains(box.message, "2 arquivos arquivados, 1 com falha")) << box.message;
  EXPECT_TRUE(contains(box.message, "job log:\n" + runtime.root().string())) << box.message;
  EXPECT_TRUE(contains(box.message, "Pasta do projeto:\n" + project.string())) << box.message;
  EXPECT_FALSE(contains(box.message, "Processamento concluido.")) << "no success line";
  EXPECT_EQ(box.action, "Abrir pasta do projeto");
  EXPECT_TRUE(shell.opened_folders.empty()) << "OK opens nothing";
}

// Run is disabled while it has focus; focus must not fall on the next button.
TEST_F(RunOutcome, FocusReturnsToRunOrTheClientFieldNeverToAButtonThatLeaves) {
  struct Case {
    const char* name;
    bool job_fails;  // the files stay, so Run is enabled again after the run
    const char* expected;
  };
  const Case cases[] = {{"all filed: Run stays disabled", false, "client"},
                        {"job failed: Run enabled again", true, "run"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    add_ingest_files(2);
    boxes.boxes.clear();
    MainWindow& w = open_window();
    if (c.job_fails) {
      controller().set_job(
          [](const ProgressCallback&, std::stop_token, const ByteProgressCallback&) -> JobOutcome {
            throw std::runtime_error("disk gone");
          });
    }
    w.btn_run()->setFocus();
    ASSERT_EQ(root->focusWidget(), w.btn_run());

    QTest::keyClick(w.btn_run(), Qt::Key_Return);  // Enter presses the focused button
    EXPECT_TRUE(controller().is_running);
    EXPECT_NE(root->focusWidget(), w.btn_signup());
    ASSERT_TRUE(wait_for_run_end());

    QWidget* expected =
        std::string(c.expected) == "run" ? static_cast<QWidget*>(w.btn_run()) : w.client_entry();
    EXPECT_EQ(root->focusWidget(), expected)
        << (root->focusWidget() ? root->focusWidget()->metaObject()->className() : "none");
    EXPECT_EQ(w.btn_run()->isEnabled(), c.job_fails);
  }
}

// A job that waits, on the worker thread, until the test lets it go or a stop comes.
class HeldJob {
 public:
  UIController::JobFunction function() {
    return [this](const ProgressCallback& files, std::stop_token stop,
                  const ByteProgressCallback& bytes) {
      return run(files, stop, [&](std::uint64_t done, std::uint64_t total) {
        bytes(done, total);
        if (held_.exchange(false)) {
          in_copy_ = true;
          const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (!release_ && !stop.stop_requested() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      });
    };
  }
  bool in_copy() const { return in_copy_; }
  void release() { release_ = true; }

 private:
  std::atomic<bool> held_{true};  // at the first byte report of the run
  std::atomic<bool> in_copy_{false};
  std::atomic<bool> release_{false};
};

TEST_F(RunOutcome, TagFieldsRefuseTypingDuringARun) {
  add_ingest_files(1, std::string(std::size_t{40} << 20, 'x'));
  MainWindow& w = open_window();
  HeldJob job;
  controller().set_job(job.function());

  w.btn_run()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return job.in_copy(); }, 20000));
  const std::string before = w.client_entry()->text().toStdString();
  QTest::keyClicks(w.client_entry(), "xyz");
  QTest::keyClicks(w.project_entry(), "xyz");
  EXPECT_EQ(w.client_entry()->text().toStdString(), before);
  EXPECT_EQ(w.project_entry()->text().toStdString(), "PROJECT");

  job.release();
  ASSERT_TRUE(wait_for_run_end());
  QTest::keyClicks(w.project_entry(), "X");
  EXPECT_EQ(w.project_entry()->text().toStdString(), "PROJECTX") << "writable again";
}

TEST_F(RunOutcome, EscThenYesStopsTheRunWithTheFileInHandInIngest) {
  const std::string content(std::size_t{40} << 20, 'x');  // more than one copy chunk
  add_ingest_files(2, content);
  MainWindow& w = open_window();
  HeldJob job;
  controller().set_job(job.function());
  boxes.answers.push_back(true);

  w.btn_run()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return job.in_copy(); }, 20000));
  EXPECT_TRUE(contains(w.prog()->text().toStdString(), "Esc cancela")) << "the bar says how";
  QTest::keyClick(w.client_entry(), Qt::Key_Escape);
  ASSERT_TRUE(wait_for_run_end());

  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].kind, "question");
  EXPECT_EQ(boxes.boxes[0].message, "Cancelar o processamento?");
  EXPECT_EQ(boxes.boxes[1].kind, "info");
  EXPECT_EQ(boxes.boxes[1].title, "Cancelado");
  EXPECT_TRUE(contains(boxes.boxes[1].message, "0 arquivos arquivados")) << boxes.boxes[1].message;
  for (const auto& name : entry_names(runtime.ingest())) {
    EXPECT_EQ(fs::file_size(runtime.ingest() / name), content.size()) << name;
  }
  EXPECT_EQ(entry_names(runtime.ingest()).size(), 2u);
  const fs::path project = only_project(runtime.processed());
  EXPECT_TRUE(entry_names(project / "_VIDEOS").empty()) << "no partial copy";
  EXPECT_FALSE(controller().is_running);
  EXPECT_FALSE(w.prog()->isTextVisible());
  EXPECT_TRUE(w.btn_run()->isEnabled()) << "the files are still there to file";
}

TEST_F(RunOutcome, EscThenNoLetsTheRunGoOn) {
  add_ingest_files(1, std::string(std::size_t{40} << 20, 'x'));
  MainWindow& w = open_window();
  HeldJob job;
  controller().set_job(job.function());
  boxes.answers.push_back(false);

  w.btn_run()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return job.in_copy(); }, 20000));
  QTest::keyClick(w.btn_scan(), Qt::Key_Escape);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(controller().is_running);
  job.release();
  ASSERT_TRUE(wait_for_run_end());
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].title, "Concluido");
  EXPECT_TRUE(entry_names(runtime.ingest()).empty());
}

// The Esc filter sees every event of the program, among them the run's reports
// that the worker thread posts to the controller; it must not read an event before
// it knows the receiver is part of the window, or it reads memory another thread
// wrote without the order Qt keeps between them being visible. An event made
// unreadable to AddressSanitizer shows any read.
TEST_F(RunOutcome, TheEscFilterLeavesTheEventsOfOtherObjectsUnread) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs AddressSanitizer to see a read";
#else
  MainWindow& w = open_window();
  QObject outside;
  auto event = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  __asan_poison_memory_region(event.get(), sizeof(QKeyEvent));
  const bool taken = w.eventFilter(&outside, event.get());
  __asan_unpoison_memory_region(event.get(), sizeof(QKeyEvent));
  EXPECT_FALSE(taken);
#endif
}

// The run ends on its own while the Esc question is open: the question goes away
// before the closing box, and its answer is never taken.
TEST_F(RunOutcome, ARunThatEndsUnderTheEscQuestionClosesItBeforeItsBox) {
  add_ingest_files(1, std::string(std::size_t{40} << 20, 'x'));
  MainWindow& w = open_window();
  HeldJob job;
  controller().set_job(job.function());
  boxes.answers.push_back(true);  // a yes that would cancel a run that is over
  boxes.while_asking = [&] {
    job.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller().is_running; }, 20000));
  };

  w.btn_run()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return job.in_copy(); }, 20000));
  QTest::keyClick(w.client_entry(), Qt::Key_Escape);
  ASSERT_TRUE(wait_for_run_end());

  std::vector<std::string> kinds;
  for (const auto& box : boxes.boxes) kinds.push_back(box.kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"question", "question closed", "info"}));
  EXPECT_EQ(boxes.boxes.back().title, "Concluido");
  EXPECT_EQ(boxes.answers.size(), 1u) << "the question was answered after the run";
  EXPECT_EQ(count_in_system_log("[WARNING] [ui_controller] RUN_CANCEL_REQUESTED"), 0);
  EXPECT_TRUE(entry_names(runtime.ingest()).empty());
}

// The sequence a user met under a real display: type into a tag field, click
// another button during the run (Abrir Logs), and press Esc with the window in
// front. The key comes from the platform, as a real key does, and goes to
// whatever holds the focus then; Esc must ask every time.
TEST_F(RunOutcome, EscAsksWhereverTheFocusIsAfterAClickOnAnotherButton) {
#ifdef __SANITIZE_THREAD__
  // Activating a real window starts Qt's own pooled threads, which ThreadSanitizer
  // cannot follow (Qt is not built with it) and reports as races inside Qt. The
  // address-sanitizer build runs this test.
  GTEST_SKIP() << "window activation races inside Qt's uninstrumented thread pool";
#endif
  struct Case {
    const char* name;
    std::function<void(MainWindow&)> before_esc;
    std::function<void(MainWindow&)> after_esc;
  };
  const Case cases[] = {
      {"Abrir Logs clicked",
       [](MainWindow& w) { QTest::mouseClick(w.btn_open_logs(), Qt::LeftButton); },
       {}},
      {"Abrir Logs still pressed",
       [](MainWindow& w) { QTest::mousePress(w.btn_open_logs(), Qt::LeftButton); },
       [](MainWindow& w) { QTest::mouseRelease(w.btn_open_logs(), Qt::LeftButton); }},
      {"Scan clicked", [](MainWindow& w) { QTest::mouseClick(w.btn_scan(), Qt::LeftButton); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.boxes.clear();
    add_ingest_files(1, std::string(std::size_t{40} << 20, 'x'));
    MainWindow& w = open_window();
    root->show();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    QTest::keyClicks(w.client_entry(), "X");
    HeldJob job;
    controller().set_job(job.function());
    boxes.answers.push_back(false);

    w.btn_run()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return job.in_copy(); }, 20000));
    c.before_esc(w);
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    QTest::keyClick(root->windowHandle(), Qt::Key_Escape);
    if (c.after_esc) c.after_esc(w);

    ASSERT_EQ(boxes.boxes.size(), 1u) << "Esc asked nothing";
    EXPECT_EQ(boxes.boxes[0].message, "Cancelar o processamento?");
    EXPECT_TRUE(controller().is_running) << "No lets the run go on";
    job.release();
    ASSERT_TRUE(wait_for_run_end());
  }
}

// A slow job that reports the bytes of one long file, as the copy does per chunk.
TEST_F(RunOutcome, TheBarTextMovesDuringOneLongFile) {
  add_ingest_files(1);
  MainWindow& w = open_window();
  constexpr std::uint64_t TOTAL = std::uint64_t{8} << 30;
  controller().set_job(
      [&](const ProgressCallback& files, std::stop_token, const ByteProgressCallback& bytes) {
        files(0, 1);
        for (std::uint64_t step = 1; step <= 10; ++step) {
          std::this_thread::sleep_for(std::chrono::milliseconds(120));
          bytes(TOTAL * step / 10, TOTAL);
        }
        files(1, 1);
        JobResult result;
        result.status = JobStatus::ok;
        result.ok = 1;
        result.fail = 0;
        return JobOutcome{result, {}, {}};
      });

  w.btn_run()->click();
  std::vector<std::string> texts;
  while (!QTest::qWaitFor([&] { return !controller().is_running; }, 50)) {
    const std::string text = w.prog()->text().toStdString();
    if (w.prog()->isTextVisible() && (texts.empty() || texts.back() != text)) texts.push_back(text);
  }
  ASSERT_TRUE(wait_for_run_end());

  std::set<std::string> inside_the_file;
  for (const std::string& text : texts) {
    EXPECT_TRUE(contains(text, "Esc cancela")) << text;
    if (contains(text, "0 de 1 arquivos") && contains(text, "GB/s")) inside_the_file.insert(text);
  }
  EXPECT_GE(inside_the_file.size(), 3u) << ::testing::PrintToString(texts);
  bool time_left = false;
  for (const std::string& text : inside_the_file) time_left |= contains(text, "restantes");
  EXPECT_TRUE(time_left) << ::testing::PrintToString(texts);
  EXPECT_EQ(w.prog()->value(), 1) << "the bar's value stays the file count";
  EXPECT_EQ(w.prog()->maximum(), 1);
  EXPECT_FALSE(w.prog()->isTextVisible()) << "the idle bar shows no text";
}

TEST_F(RunOutcome, TheBlockedBoxNamesTheFirstFiveFoldersAndCountsTheRest) {
  add_ingest_files(1);
  MainWindow& w = open_window();
  for (const char* name : {"CARD_G", "CARD_A", "CARD_F", "CARD_B", "CARD_E", "CARD_C", "CARD_D"})
    fs::create_directories(runtime.ingest() / name);

  w.btn_run()->click();
  ASSERT_TRUE(wait_for_run_end());

  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "ERR_INGEST_HAS_FOLDERS - Execucao bloqueada");
  EXPECT_EQ(boxes.boxes[0].message,
            "Pastas detectadas em 00_INGEST. Remova as pastas antes de executar.\n\n"
            "Pastas:\nCARD_A\nCARD_B\nCARD_C\nCARD_D\nCARD_E\ne mais 2");
}

TEST_F(RunOutcome, AnotherJobOnTheTreeGivesItsOwnBoxAndTheRunEndsSoundly) {
  add_ingest_files(2);
  MainWindow& w = open_window();
  controller().set_job([&](const ProgressCallback&, std::stop_token, const ByteProgressCallback&) {
    return JobOutcome{{}, AnotherJobRunning{runtime.root() / "system/job.lock", 4242}, {}};
  });

  w.btn_run()->click();
  ASSERT_TRUE(wait_for_run_end());

  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].kind, "warning");
  EXPECT_EQ(boxes.boxes[0].title, "Processamento em andamento");
  EXPECT_TRUE(contains(boxes.boxes[0].message, "processo 4242")) << boxes.boxes[0].message;
  for (const std::string& line : error_report()) {
    EXPECT_FALSE(contains(line, "ERR_RUN_FAILED")) << "nothing failed: " << line;
  }
  EXPECT_EQ(count_in_system_log("[WARNING] [ui_controller] RUN_REFUSED_JOB_RUNNING pid=4242"), 1);
  EXPECT_EQ(w.prog()->value(), 0);
  EXPECT_EQ(text(w.status_var()), "Pronto.");
  EXPECT_TRUE(w.btn_run()->isEnabled()) << "Run works again";
  EXPECT_FALSE(w.client_entry()->isReadOnly());
}

// A batch too large for the drive: a box in the window's language names both
// sizes, nothing failed, and Run works again.
TEST_F(RunOutcome, ABatchThatDoesNotFitGivesItsOwnBoxAndTheRunEndsSoundly) {
  add_ingest_files(2);
  MainWindow& w = open_window();
  controller().set_job([&](const ProgressCallback&, std::stop_token, const ByteProgressCallback&) {
    return JobOutcome{{}, NotEnoughRoom{BatchRoom{2'500'000'000, 750'000'000}}, {}};
  });

  w.btn_run()->click();
  ASSERT_TRUE(wait_for_run_end());

  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].kind, "warning");
  EXPECT_EQ(boxes.boxes[0].title, "ERR_NOT_ENOUGH_ROOM - Espaco insuficiente");
  EXPECT_EQ(boxes.boxes[0].message,
            "O lote precisa de 2,5 GB livres no disco de 10_PROCESSED, mas ha apenas 750,0 MB. "
            "Nada foi alterado. Libere espaco ou processe um lote menor.");
  for (const std::string& line : error_report()) {
    EXPECT_FALSE(contains(line, "ERR_RUN_FAILED")) << "nothing failed: " << line;
  }
  EXPECT_EQ(text(w.status_var()), "Pronto.");
  EXPECT_TRUE(w.btn_run()->isEnabled()) << "Run works again";
}

// A drive gone mid-job: the box names the drive, and nothing is written to the
// runtime tree (no error report), which may lie on it.
TEST_F(RunOutcome, ADriveGoneNamesTheDriveAndWritesNoErrorReport) {
  add_ingest_files(2);
  MainWindow& w = open_window();
  controller().set_job([&](const ProgressCallback&, std::stop_token, const ByteProgressCallback&) {
    return JobOutcome{
        {}, {}, std::make_exception_ptr(DriveGone("nas:/footage mounted at /mnt/nas"))};
  });

  w.btn_run()->click();
  ASSERT_TRUE(wait_for_run_end());

  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].kind, "error");
  EXPECT_EQ(boxes.boxes[0].title, "ERR_RUN_FAILED - Processing failed");
  EXPECT_EQ(boxes.boxes[0].message,
            "the drive nas:/footage mounted at /mnt/nas is gone; the job stopped and wrote "
            "nothing more to it");
  for (const std::string& line : error_report()) {
    EXPECT_FALSE(contains(line, "ERR_RUN_FAILED")) << "written to the runtime tree: " << line;
  }
  EXPECT_TRUE(w.btn_run()->isEnabled()) << "Run works again";
}

// A job that files many small files quickly: its reports reach the window as the
// latest count at the bar's steady pace, never one update per file, and the bar
// only moves forward.
TEST_F(RunOutcome, ManyFileReportsReachTheBarCoalescedAndInOrder) {
  constexpr int FILES = 2000;
  add_ingest_files(FILES, "x");  // the bar's maximum is the scanned count
  MainWindow& w = open_window();
  controller().set_job(
      [&](const ProgressCallback& files, std::stop_token, const ByteProgressCallback& bytes) {
        for (int i = 0; i <= FILES; ++i) {
          files(static_cast<std::size_t>(i), FILES);
          bytes(static_cast<std::uint64_t>(i) * 1024, std::uint64_t{FILES} * 1024);
        }
        JobResult result;
        result.status = JobStatus::ok;
        result.ok = FILES;
        result.fail = 0;
        return JobOutcome{result, {}, {}};
      });
  std::vector<int> values;
  QObject::connect(w.prog(), &QProgressBar::valueChanged, [&](int value) {
    if (controller().is_running) values.push_back(value);
  });

  w.btn_run()->click();
  ASSERT_TRUE(wait_for_run_end(60000));

  EXPECT_LT(values.size(), 100u) << "one update per file reached the window";
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << ::testing::PrintToString(values);
  EXPECT_EQ(w.prog()->value(), FILES);
}

}  // namespace
}  // namespace sorvane
