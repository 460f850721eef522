// Checking a project folder from the window: the chooser, the check on the
// worker thread, its result box and log lines, stopping it, and the check the
// closing box of a run offers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/folder_chooser.hpp"
#include "mhl/file_hash.hpp"
#include "mhl/generation_builder.hpp"
#include "mhl/history.hpp"
#include "support/file_contents.hpp"
#include "support/file_tree.hpp"
#include "window_fixture.hpp"

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using testing_support::FakeFolderChooser;
using testing_support::regular_files_under;
using testing_support::WindowTest;
using testing_support::write_file;

// Records files of a project folder as the job's filing does: their hashes read
// from the disk, in the history's first generation.
void record(const fs::path& project, const std::vector<fs::path>& files) {
  mhl::GenerationBuilder builder(mhl::Process::transfer, "v-test", 1797335400);
  for (const auto& relative : files) {
    // Size and hash are taken from the disk at this moment, so the files must be written before
    // record is called, and spoiled after it.
    builder.add_file(relative, fs::file_size(project / relative), 1797335400,
                     mhl::HashFormat::xxh64,
                     mhl::hash_file(project / relative, {mhl::HashFormat::xxh64}).front());
  }
  mhl::write_generation(project, std::move(builder));
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A filed project under 10_PROCESSED: three files and the generation of their filing.
class WindowCheck : public WindowTest {
 protected:
  // The base fixture is built before this member, so runtime can already be asked for its folder.
  fs::path project = runtime.processed() / "Acme_Spot_261215_1150";
  // The files make_project always writes, relative to the project. The clip and its backup have
  // the same name and content but count as two files.
  std::vector<fs::path> files = {"_VIDEOS/A001.MOV", "_FILES/notes.txt", "__FILES_BACKUP/A001.MOV"};

  // Starts from an empty folder, history included, so that a test calling it again is back at one
  // generation. With extra files the history records 3 + extra_files entries.
  void make_project(std::size_t extra_files = 0, std::size_t extra_size = 0) {
    fs::remove_all(project);
    write_file(project / "_VIDEOS/A001.MOV", "frames");
    write_file(project / "_FILES/notes.txt", "notes");
    write_file(project / "__FILES_BACKUP/A001.MOV", "frames");
    std::vector<fs::path> recorded = files;
    for (std::size_t i = 0; i < extra_files; ++i) {
      const fs::path file = "_IMAGES/f" + std::to_string(i) + ".dpx";
      write_file(project / file, std::string(extra_size, static_cast<char>('a' + i % 26)));
      recorded.push_back(file);
    }
    record(project, recorded);
  }

  // One after make_project; a check that appends its own generation makes it two.
  std::size_t generations() const { return mhl::read_chain(project).size(); }

  // Chooses the project through the check button; the chooser opens in 10_PROCESSED.
  void check_through_the_button(MainWindow& w) {
    // The folder and the chooser have to be in place before the click, which asks the chooser at
    // once.
    chooser.chosen = project;
    controller().set_folder_chooser(chooser);
    w.btn_check()->click();
  }

  FakeFolderChooser chooser;
};

// Runs four states of the same project through one window, so it also shows that a check leaves
// the window ready for the next. The boxes are cleared for each case, while the chooser's starts,
// the opened folders and the log add up over the loop and are counted after it.
TEST_F(WindowCheck, ChecksTheChosenFolderAndSaysWhatItFound) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::string kind;
    std::string title;
    std::vector<std::string> said;
    // Counts the filing's own generation: 2 means the check appended one, 1 that it left the
    // history alone.
    std::size_t generations_after;
  };
  // The changed file keeps its length ("frames" to "frameS"), so the size cannot give it away and
  // the hash has to. Expected texts that run from a path over the line break into the advice also
  // prove that no further path is listed between them.
  const Case cases[] = {
      {"intact",
       [] {},
       "info",
       "Conferencia concluida",
       {"Todos os arquivos conferem: 3 arquivos", "acrescentado ao historico"},
       2},
      {"a changed byte",
       [&] { write_file(project / "_VIDEOS/A001.MOV", "frameS"); },
       "warning",
       "Conferencia com problemas",
       {"1 arquivos alterados", "  _VIDEOS/A001.MOV\nRestaure cada arquivo alterado"},
       2},
      {"a removed file",
       [&] { fs::remove(project / "_FILES/notes.txt"); },
       "warning",
       "Conferencia com problemas",
       {"1 arquivos ausentes:\n  _FILES/notes.txt\nUm arquivo ausente foi removido ou movido"},
       2},
      {"a damaged generation",
       [&] {
         const fs::path first = project / "ascmhl" / mhl::read_chain(project).at(0).file_name;
         std::string text = testing_support::read_file(first);
         // Flipping one bit always changes the byte and keeps the file's length, so the generation
         // no longer has the content that was written.
         text[text.size() / 2] = static_cast<char>(text[text.size() / 2] ^ 0x20);
         write_file(first, text);
       },
       "warning",
       "Conferencia com problemas",
       {"Uma geracao do historico", "nada foi acrescentado a ele"},
       1},
  };
  MainWindow& w = open_window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The project is rebuilt before it is spoiled; the other way round the rebuild would wipe out
    // the damage.
    make_project();
    c.spoil();
    boxes.boxes.clear();
    // Presses the extra button of this case's result box, which is what opens the folder checked
    // below. One answer is queued for one box, so none is left over for the next case.
    boxes.action_answers.push_back(true);
    check_through_the_button(w);
    // The click returns while the check is still under way, and the button stays disabled until it
    // ends.
    EXPECT_TRUE(controller().is_running);
    EXPECT_FALSE(w.btn_check()->isEnabled());
    ASSERT_TRUE(wait_for_run_end());

    ASSERT_EQ(boxes.boxes.size(), 1u);
    const auto& box = boxes.boxes[0];
    EXPECT_EQ(box.kind, c.kind);
    EXPECT_EQ(box.title, c.title);
    for (const std::string& text : c.said) EXPECT_TRUE(contains(box.message, text)) << box.message;
    EXPECT_TRUE(contains(box.message, "Pasta:\n" + project.string())) << box.message;
    EXPECT_EQ(box.action, "Abrir pasta");
    ASSERT_FALSE(shell.opened_folders.empty());
    // Earlier cases have left their entries in the list, so the last one belongs to this case.
    EXPECT_EQ(shell.opened_folders.back(), project.string());
    EXPECT_EQ(generations(), c.generations_after);
    EXPECT_EQ(text(w.status_var()), c.title);
    EXPECT_TRUE(w.btn_check()->isEnabled());
    EXPECT_FALSE(w.prog()->isTextVisible());
  }
  ASSERT_EQ(chooser.starts.size(), 4u);
  EXPECT_EQ(chooser.starts[0], runtime.processed());

  const std::vector<std::string> log = system_log();
  // std::count compares whole lines, so anything more or less in the line would make the count
  // fall short.
  const auto starts = std::count(log.begin(), log.end(),
                                 "[INFO] [ui_controller] VERIFY_START folder=" + project.string());
  EXPECT_EQ(starts, 4);
  EXPECT_EQ(count_in_system_log("[INFO] [ui_controller] VERIFY_END exit=0 verified=3 failed=0 "
                                "missing=0 new=0 generation=written"),
            1);
  // The changed byte's case: of three files one fails, which leaves two verified.
  EXPECT_EQ(count_in_system_log("[WARNING] [ui_controller] VERIFY_END exit=11 verified=2 "
                                "failed=1 missing=0 new=0 generation=written"),
            1);
}

TEST_F(WindowCheck, AChooserClosedWithoutAFolderChecksNothing) {
  MainWindow& w = open_window();
  make_project();
  // chooser.chosen is still empty here, which the fake returns as a chooser closed without a
  // choice.
  controller().set_folder_chooser(chooser);
  w.btn_check()->click();
  EXPECT_FALSE(controller().is_running);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(generations(), 1u);
}

// The desktop's chooser itself: it opens in 10_PROCESSED, and the folder picked
// in it is the one checked.
TEST_F(WindowCheck, TheDesktopChooserOpensIn10ProcessedAndChecksTheFolderPicked) {
#ifdef __SANITIZE_THREAD__
  // The dialog lists folders on a thread of Qt's own, uninstrumented, whose
  // condition variable ThreadSanitizer then sees destroyed in a race.
  GTEST_SKIP() << "the desktop's file dialog races inside Qt's uninstrumented threads";
#endif
  // No fake chooser is set in this test, so the button opens the real dialog.
  MainWindow& w = open_window();
  make_project();
  std::string opened_in;
  // Queued before the click because the modal dialog holds up the test's own code: the timer fires
  // in the dialog's event loop, waits for the dialog to be the active modal widget and then works
  // it from inside.
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000));
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    opened_in = dialog->directory().absolutePath().toStdString();
    dialog->selectFile(QString::fromStdString(project.string()));
    // QFileDialog::accept is protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  w.btn_check()->click();
  ASSERT_TRUE(wait_for_run_end());
  EXPECT_EQ(opened_in, runtime.processed().string());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "Conferencia concluida") << boxes.boxes[0].message;
}

// Esc at once after the check of a large folder starts: it stops before the end,
// says how far it got, and the history stays as it was.
TEST_F(WindowCheck, EscStopsACheckWithNoNewGeneration) {
  // 200 files of 512 KiB are 100 MiB to hash, meant to keep the check busy until the key arrives.
  // With the three base files that makes the 203 in the message below.
  make_project(200, 512 * 1024);
  const std::vector<fs::path> history_before = regular_files_under(project / "ascmhl");
  MainWindow& w = open_window();
  // Answers yes to the question Esc brings up; without it the fake says no and the check would go
  // on.
  boxes.answers.push_back(true);
  check_through_the_button(w);
  QTest::keyClick(w.client_entry(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().is_running; }, 30000));

  // The question comes first, then the box with the result.
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].kind, "question");
  EXPECT_EQ(boxes.boxes[0].message, "Interromper a conferencia?");
  EXPECT_EQ(boxes.boxes[1].title, "Conferencia interrompida");
  EXPECT_TRUE(contains(boxes.boxes[1].message, " de 203 arquivos conferidos"))
      << boxes.boxes[1].message;
  EXPECT_TRUE(contains(boxes.boxes[1].message, "Nada foi acrescentado ao historico"));
  EXPECT_EQ(regular_files_under(project / "ascmhl"), history_before);
  EXPECT_EQ(count_in_system_log("[WARNING] [ui_controller] CHECK_STOP_REQUESTED"), 1);
  // How many files were done by the time of the stop varies, so the line is found by its fixed
  // parts and not compared whole.
  const std::vector<std::string> log = system_log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return contains(line, "VERIFY_END") && contains(line, "generation=stopped");
  }));
}

TEST_F(WindowCheck, ClosingTheWindowDuringACheckEndsItWithNoNewGeneration) {
  make_project(200, 512 * 1024);
  const std::vector<fs::path> history_before = regular_files_under(project / "ascmhl");
  MainWindow& w = open_window();
  check_through_the_button(w);
  ASSERT_TRUE(controller().is_running);
  // The history is compared straight after this returns, with no further wait, so the check must
  // not add a generation by then. The empty box list shows that closing asks no question.
  close_window();
  EXPECT_EQ(regular_files_under(project / "ascmhl"), history_before);
  EXPECT_TRUE(boxes.boxes.empty());
}

// The closing box of a run offers the check of the project folder it filed.
TEST_F(WindowCheck, CheckNowAfterARunChecksTheProjectFolder) {
  add_ingest_files(2);
  MainWindow& w = open_window();
  // Picks the button by its label wherever a box offers it, so the test does not depend on its
  // position among the run's actions.
  boxes.choose_labelled = "Conferir agora";
  w.btn_run()->click();
  // Waiting for is_running to fall is not enough, since the run's own end could satisfy it before
  // the check has begun; the second box is the check's result.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return boxes.boxes.size() >= 2 && !controller().is_running; }, 30000));
  ASSERT_EQ(boxes.boxes.size(), 2u);
  const auto& run_box = boxes.boxes[0];
  ASSERT_FALSE(run_box.actions.empty());
  EXPECT_EQ(run_box.actions.back(), "Conferir agora");
  EXPECT_EQ(boxes.boxes[1].title, "Conferencia concluida") << boxes.boxes[1].message;
  EXPECT_TRUE(contains(boxes.boxes[1].message, "Todos os arquivos conferem:"))
      << boxes.boxes[1].message;
  // make_project is not called here, so the run's project folder is the entry to be found.
  const fs::path filed = fs::directory_iterator(runtime.processed())->path();
  EXPECT_TRUE(contains(boxes.boxes[1].message, "Pasta:\n" + filed.string()));
  EXPECT_EQ(mhl::read_chain(filed).size(), 2u) << "the run's and the check's";
}

}  // namespace
}  // namespace sorvane
