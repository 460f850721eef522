/*
 * Drives the main window and its start-up, message box, desktop entry and translation helpers,
 * checking what a user would see. The WindowTest cases prepare files, settings or the preview
 * delay first, because open_window builds the window and runs the first preview before it returns.
 * They then type or click and read back the labels, the recorded boxes and the recorded desktop
 * calls. Previews are counted by their SCAN header in the system log, so a count of 1 right after
 * opening is the starting point. Work left pending needs the event loop, which those tests run
 * with qWaitFor.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "app/desktop_entry.hpp"
#include "app/desktop_shell.hpp"
#include "app/message_box.hpp"
#include "app/qt_translations.hpp"
#include "app/startup_failure.hpp"
#include "window_fixture.hpp"

namespace sorvane {
namespace {

using testing_support::SCAN_HEADER;
using testing_support::WindowTest;
using testing_support::write_file;

TEST_F(WindowTest, StartsWithTheFormFilledFromSettingsAndTheFirstPreviewDone) {
  setenv("KELM_CLIENT_TAG", "acme films", 1);
  // Settings take the new variable in here, so this has to follow setenv and come before the
  // window is built. The form then shows "acme films" as ACME_FILMS.
  reload_settings();
  MainWindow& w = open_window();

  EXPECT_EQ(root->windowTitle().toStdString(), "Sorvane v0-lite");
  EXPECT_EQ(w.client_entry()->text().toStdString(), "ACME_FILMS");
  EXPECT_EQ(w.project_entry()->text().toStdString(), "PROJECT");
  // Measured in the field's own font, so the demand for room for 30 digits holds whatever font the
  // machine supplies.
  const int zero_width = QFontMetrics(w.client_entry()->font()).horizontalAdvance('0');
  EXPECT_GE(w.client_entry()->sizeHint().width(), 30 * zero_width);

  // The first preview ran before the window was shown: empty ingest folder.
  EXPECT_EQ(count_in_system_log(SCAN_HEADER), 1);
  EXPECT_EQ(text(w.preview_var()), "Nenhum arquivo encontrado em 00_INGEST.");
  EXPECT_EQ(text(w.status_var()), "Coloque arquivos na pasta 00_INGEST e clique em Executar.");
  EXPECT_FALSE(w.btn_run()->isEnabled());
  // A range of 0 to 0 would make Qt draw a moving busy bar; 0 to 1 with value 0 is a still, empty
  // one.
  EXPECT_EQ(w.prog()->minimum(), 0);
  EXPECT_EQ(w.prog()->maximum(), 1);
  EXPECT_EQ(w.prog()->value(), 0);
  EXPECT_FALSE(text(w.beta_var()).empty());

  const std::pair<QPushButton*, const char*> buttons[] = {
      {w.btn_scan(), "Verificar"},
      {w.btn_run(), "Executar"},
      {w.btn_signup(), "Cadastre-se"},
      {w.btn_feedback(), "Feedback"},
      {w.btn_open_logs(), "Abrir Logs"},
      {w.btn_open_ingest(), "Abrir Ingest"},
      {w.btn_open_processed(), "Abrir Processados"},
  };
  for (const auto& [button, label] : buttons) EXPECT_EQ(button->text().toStdString(), label);
  unsetenv("KELM_CLIENT_TAG");
}

TEST_F(WindowTest, EveryLabelShowsPlainText) {
  // Under Qt's automatic text format this id would turn bold and lose its tags, so it stands for
  // file content that must reach the screen unchanged.
  write_file(runtime.root() / "system/beta_id.txt", "<b>SRN-BOLD</b>\n");
  open_window();
  const auto labels = root->findChildren<QLabel*>();
  // Without a lower bound the loop below would pass on a window where no labels were found.
  ASSERT_GE(labels.size(), 6);
  for (const QLabel* label : labels) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  }
}

// Lays the form out as showing it would. The window stays hidden: painting a shown
// window hands image work to Qt's own thread pool, which ThreadSanitizer cannot see into.
void lay_out(MainWindow& w) {
  // The outer layout goes first because it sizes the frame; the form's grid then places its
  // widgets inside that size.
  w.root().layout()->activate();
  w.client_entry()->parentWidget()->layout()->activate();
}

TEST_F(WindowTest, IsFixedSizeAndAWiderPreviewWidensColumnOne) {
  add_ingest_files(2);
  MainWindow& w = open_window();
  lay_out(w);
  const int window_width = root->width();
  const int entry_width = w.client_entry()->width();
  const int column0_width = w.btn_scan()->width();
  // Equal minimum and maximum sizes are what keeps the user from resizing the window. The same
  // check after the second layout shows that it grew and was fixed again at the new size.
  EXPECT_EQ(root->minimumSize(), root->maximumSize());

  // The project tag is part of the folder name in the preview, so 80 letters make that label
  // wider. It spans both columns, and the extra width must go to column one while the Scan button
  // in column zero keeps its own.
  w.project_entry()->setText(QString(80, QChar('p')));
  w.btn_scan()->click();
  lay_out(w);

  EXPECT_GT(root->width(), window_width);
  EXPECT_EQ(root->minimumSize(), root->maximumSize());
  EXPECT_GT(w.client_entry()->width(), entry_width);
  EXPECT_EQ(w.btn_scan()->width(), column0_width);
}

// The form's grid: where each widget sits, what it spans, how it fills its cell,
// and the gap above each row.
TEST_F(WindowTest, FormFollowsTheGridOfRowsColumnsAndGaps) {
  MainWindow& w = open_window();
  lay_out(w);
  auto* grid = qobject_cast<QGridLayout*>(w.client_entry()->parentWidget()->layout());
  ASSERT_NE(grid, nullptr);
  const auto fixed_label = [&](const char* text) -> QWidget* {
    for (QLabel* label : root->findChildren<QLabel*>()) {
      if (label->text() == QLatin1String(text)) return label;
    }
    // A label that is not found becomes a null widget, which the loop below reports under the
    // cell's name.
    return nullptr;
  };

  struct Cell {
    const char* name;
    QWidget* widget;
    // Counts rows of the form, not of the QGridLayout. The layout may number its rows differently,
    // so the loop maps one to the other through layout_row.
    int row;
    int column;
    int columns;     // 2: across both columns
    bool stretches;  // "we"; otherwise it sits at the cell's left ("w")
  };
  const Cell cells[] = {
      {"Client tag", fixed_label("Client tag"), 0, 0, 1, false},
      {"client entry", w.client_entry(), 0, 1, 1, true},
      {"Project tag", fixed_label("Project tag"), 1, 0, 1, false},
      {"project entry", w.project_entry(), 1, 1, 1, true},
      {"Beta ID", fixed_label("Beta ID"), 2, 0, 1, false},
      {"beta_var", w.beta_var(), 2, 1, 1, true},
      {"preview_var", w.preview_var(), 3, 0, 2, true},
      {"prog", w.prog(), 4, 0, 2, true},
      {"status_var", w.status_var(), 5, 0, 2, true},
      {"scan", w.btn_scan(), 6, 0, 1, true},
      {"run", w.btn_run(), 6, 1, 1, true},
      {"signup", w.btn_signup(), 7, 0, 1, true},
      {"feedback", w.btn_feedback(), 7, 1, 1, true},
      {"open logs", w.btn_open_logs(), 8, 0, 1, true},
      {"open ingest", w.btn_open_ingest(), 8, 1, 1, true},
      {"open processed", w.btn_open_processed(), 9, 0, 2, true},
      {"check", w.btn_check(), 10, 0, 1, true},
      {"mirrors", w.btn_mirrors(), 10, 1, 1, true},
  };
  // Drops the row span that getItemPosition also gives, returning row, column and column span in
  // that order.
  const auto grid_row_of = [&](int index) {
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    return std::array<int, 3>{row, column, columns};
  };
  // Form row -> the layout row holding its widgets, and that row's top and bottom.
  std::map<int, int> layout_row;
  std::map<int, int> form_row_top;
  std::map<int, int> form_row_bottom;
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.widget, nullptr);
    const int index = grid->indexOf(c.widget);
    ASSERT_GE(index, 0);
    const auto [grid_row, column, columns] = grid_row_of(index);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(columns, c.columns);
    const QRect cell = grid->cellRect(grid_row, column);
    // For a widget across two columns this joins the cells of columns 0 and 1; with a span of 1
    // the cell is joined with itself and stays as it was.
    const QRect span = cell.united(grid->cellRect(grid_row, column + columns - 1));
    EXPECT_EQ(c.widget->geometry().left(), span.left());
    // In a QGridLayout an item with no horizontal flag fills the width of its cell, so an empty
    // value here is what stretching means.
    const Qt::Alignment horizontal = grid->itemAt(index)->alignment() & Qt::AlignHorizontal_Mask;
    if (c.stretches) {
      EXPECT_EQ(c.widget->geometry().right(), span.right());
      EXPECT_EQ(horizontal, Qt::Alignment{});
    } else {
      EXPECT_EQ(horizontal, Qt::AlignLeft);
    }
    // Cells are listed in form order. The second widget of a row must match the layout row stored
    // by the first, and a new form row must lie below the last one stored, which rbegin gives as
    // the map is sorted by form row.
    if (layout_row.contains(c.row)) {
      EXPECT_EQ(grid_row, layout_row[c.row]) << "both columns of a row share it";
    } else if (!layout_row.empty()) {
      EXPECT_GT(grid_row, layout_row.rbegin()->second) << "rows are laid out in order";
    }
    layout_row[c.row] = grid_row;
    form_row_top[c.row] = cell.top();
    form_row_bottom[c.row] = cell.bottom();
  }
  ASSERT_EQ(form_row_top.size(), 11u);
  // Indexed by form row, each value being the space above that row. Entry 0 is not read, since the
  // loop starts at 1 and the top row is checked against the margin instead.
  const int gaps[] = {0, 8, 8, 12, 8, 0, 12, 10, 10, 10, 10};
  EXPECT_EQ(form_row_top[0], 12) << "the frame's inner margin";
  for (int row = 1; row < 11; ++row) {
    // QRect::bottom is the last pixel inside the rectangle, hence the extra 1: a row ending at 39
    // and the next starting at 48 leave pixels 40 to 47, a gap of 8.
    EXPECT_EQ(form_row_top[row] - form_row_bottom[row - 1] - 1, gaps[row]) << "row " << row;
  }

  // These flags place the text within its label, apart from how the label sits in its cell, which
  // the loop checked.
  EXPECT_TRUE(w.preview_var()->alignment() & Qt::AlignLeft);
  EXPECT_TRUE(w.beta_var()->alignment() & Qt::AlignLeft);
  EXPECT_TRUE(w.status_var()->alignment() & Qt::AlignHCenter);
}

// The fixture passes on the window's own default unless a test replaces it, so this pins the real
// value that the zero-delay tests below set aside.
TEST_F(WindowTest, ThePreviewWaitsForTypingToPause350Ms) {
  EXPECT_EQ(open_window().preview_delay(), std::chrono::milliseconds(350));
}

// With no delay the pending preview runs as soon as the event loop does, and the
// keys below are typed without it: typing alone must run no preview, and what it
// left pending must run exactly one.
TEST_F(WindowTest, TypingQuicklyGivesOnePreviewAfterTheLastKeystroke) {
  add_ingest_files(2);
  // Set before open_window, which hands the value to the window's constructor; a later change
  // would not touch this window.
  preview_delay = std::chrono::milliseconds(0);
  MainWindow& w = open_window();
  ASSERT_EQ(count_in_system_log(SCAN_HEADER), 1);

  QLineEdit* project = w.project_entry();
  project->clear();
  QTest::keyClicks(project, "ab");
  // keyClicks takes ASCII only: the accented letter goes as a key event with its text.
  QTest::sendKeyEvent(QTest::Click, project, Qt::Key_unknown, QString::fromUtf8("\xC3\xA3"),
                      Qt::NoModifier);
  QTest::keyClicks(project, "cd");
  // The literal is split because a hex escape takes in as many hex digits as follow, and both c
  // and d are hex digits.
  ASSERT_EQ(project->text().toStdString(),
            "ab\xC3\xA3"
            "cd");
  EXPECT_EQ(count_in_system_log(SCAN_HEADER), 1) << "no preview while the user types";

  EXPECT_TRUE(QTest::qWaitFor([&] { return count_in_system_log(SCAN_HEADER) == 2; }, 3000));
  QCoreApplication::processEvents();  // a second pending preview would run here
  EXPECT_EQ(count_in_system_log(SCAN_HEADER), 2);
  // A result of 0 from rfind with position 0 means the text starts with this prefix; what follows
  // the last underscore is left open. The accented letter turns into a plain a in the folder name.
  EXPECT_EQ(text(w.preview_var()).rfind("2 arquivos detectados. A pasta sera: CLIENT_abacd_", 0),
            0u)
      << text(w.preview_var());
  EXPECT_EQ(project->text().toStdString(),
            "ab\xC3\xA3"
            "cd")
      << "the field keeps what was typed";
}

TEST_F(WindowTest, ScanPreviewsAtOnceAndLeavesThePendingPreview) {
  preview_delay = std::chrono::milliseconds(0);
  MainWindow& w = open_window();
  QTest::keyClicks(w.client_entry(), "x");
  w.btn_scan()->click();
  // Start-up gave the first preview and the click the second, with no event loop run in between.
  // The one left pending by the typed letter makes the third once the loop runs.
  EXPECT_EQ(count_in_system_log(SCAN_HEADER), 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return count_in_system_log(SCAN_HEADER) == 3; }, 3000));
}

TEST_F(WindowTest, FolderShortcutsOpenTheirFolders) {
  struct Case {
    const char* folder;
    QPushButton* (MainWindow::*button)() const;
    // Whether the click makes the deleted folder again. The logs folder stays missing, yet the
    // shell is still asked to open it.
    bool recreated;
  };
  const Case cases[] = {
      {"00_INGEST", &MainWindow::btn_open_ingest, true},
      {"10_PROCESSED", &MainWindow::btn_open_processed, true},
      {"90_LOGS", &MainWindow::btn_open_logs, false},
  };
  MainWindow& w = open_window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::filesystem::path folder = runtime.root() / c.folder;
    std::filesystem::remove_all(folder);
    // Cleared for each case, so that the single entry expected below comes from this click.
    shell.opened_folders.clear();

    (w.*c.button)()->click();

    ASSERT_EQ(shell.opened_folders.size(), 1u);
    EXPECT_EQ(shell.opened_folders[0], folder.string());
    EXPECT_EQ(std::filesystem::is_directory(folder), c.recreated);
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST(QtDesktopShell, DoesNotHandAMissingFolderToTheFileManager) {
  QtDesktopShell shell;
  EXPECT_FALSE(shell.open_folder("/nonexistent/sorvane/90_LOGS"));
}

TEST_F(WindowTest, ShowsTheFirstRunNoticeAfterStartAndWiresItsSignUp) {
  // The fixture's constructor wrote this flag, so it has to go before the window starts for the
  // notice to appear.
  std::filesystem::remove(runtime.root() / "system/first_run.flag");
  // Queued ahead of time because the notice is answered inside the event loop, when the test can
  // no longer step in.
  boxes.answers.push_back(true);
  open_window();
  EXPECT_TRUE(boxes.boxes.empty()) << "the notice comes after the window is up";

  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes.empty(); }, 3000));
  EXPECT_EQ(boxes.boxes[0].kind, "question");
  EXPECT_EQ(boxes.boxes[0].title, "Sorvane Beta");
  EXPECT_EQ(shell.opened_urls.size(), 1u) << "yes opens the sign-up form";
}

TEST_F(WindowTest, StartUpFailureNamesThePathAndReason) {
  std::filesystem::remove_all(runtime.root() / "90_LOGS");
  write_file(runtime.root() / "90_LOGS", "a file where the logs folder belongs");

  // Keeps the exception alive after the catch block ends, so it can be handed to
  // report_startup_failure as start-up would meet it.
  std::exception_ptr failure;
  try {
    open_window();
  } catch (...) {
    failure = std::current_exception();
  }
  ASSERT_TRUE(failure) << "the first preview cannot log, so start-up fails";

  EXPECT_NE(report_startup_failure(boxes, failure), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].kind, "error");
  EXPECT_EQ(boxes.boxes[0].title, "Sorvane - falha ao iniciar");
  const std::string& message = boxes.boxes[0].message;
  EXPECT_EQ(message.rfind("O Sorvane nao pode iniciar: nao foi possivel usar\n" +
                              (runtime.root() / "90_LOGS").string(),
                          0),
            0u)
      << message;
  EXPECT_NE(message.find("(um arquivo ocupa o lugar de uma pasta)"), std::string::npos) << message;
  EXPECT_NE(message.find("defina a variavel de ambiente KELM_RUNTIME"), std::string::npos)
      << message;
  // The standard library's own error text usually contains this word, so finding it would mean raw
  // exception text had reached the user.
  EXPECT_EQ(message.find("filesystem"), std::string::npos) << "no technical English";
}

// The start-up failure box comes before the window is shown: it has no parent,
// so Qt centres it on the screen instead of over a window that is not there.
TEST_F(WindowTest, ABoxOverAWindowNotYetShownIsCentredOnTheScreen) {
  QWidget hidden;
  const auto box =
      build_message_box(&hidden, QMessageBox::Critical, "t", "m", QMessageBox::Ok, QMessageBox::Ok);
  // The hidden widget was passed in as parent, so a null parent shows that build_message_box left
  // it out.
  EXPECT_EQ(box->parentWidget(), nullptr);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

// The real question box goes away when the run it asks about has ended.
TEST(QtMessageBoxQuestion, CloseQuestionClosesTheOpenQuestionAsNo) {
  QtMessageBox boxes(nullptr);
  bool was_open = false;
  // ask_yes_no blocks in the box's event loop, so the close has to be queued before the call and
  // run from inside that loop.
  QTimer::singleShot(50, [&] {
    was_open = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
    boxes.close_question();
  });
  // Captures nothing, as it may still fire after the locals of this test are gone.
  QTimer::singleShot(10000, [] {  // a close that did nothing fails here, not by a hang
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  EXPECT_FALSE(boxes.ask_yes_no("Cancelar", "Cancelar o processamento?"));
  EXPECT_TRUE(was_open);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  boxes.close_question();  // none open: nothing happens
}

// A Wayland dock matches the open window with the desktop entry of this name:
// the one the package installs.
TEST(DesktopEntry, TheApplicationNamesTheInstalledDesktopEntry) {
  name_desktop_entry();
  const std::string name = QGuiApplication::desktopFileName().toStdString();
  ASSERT_FALSE(name.empty());
  // Qt holds the name without its suffix, so .desktop is added to find the file.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(SORVANE_PACKAGING_DIR) /
                                               (name + ".desktop")))
      << name << ".desktop is not in packaging/";
}

TEST(QtTranslations, TheFirstRunQuestionsButtonsReadSimAndNao) {
  // Installed before the box is built, because its standard buttons take their text from the
  // translations.
  ASSERT_TRUE(install_qt_translations(*QCoreApplication::instance()))
      << "Debian package qt6-translations-l10n";
  const auto box = build_message_box(nullptr, QMessageBox::Question, "Sorvane Beta", "?",
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  // Qt marks a button's shortcut letter with an ampersand, which is removed so that only the
  // visible word is compared.
  EXPECT_EQ(box->button(QMessageBox::Yes)->text().remove('&').toStdString(), "Sim");
  EXPECT_EQ(box->button(QMessageBox::No)->text().remove('&').toStdString(), "N\u00e3o");
}

TEST(StartUpFailure, ARuntimeTreeThatCannotBeCreatedIsReportedWithItsPath) {
  testing_support::TempRuntime runtime;
  write_file(runtime.root() / "blocker", "not a folder");
  // A path below a regular file cannot be created whatever rights the user has, so the failure
  // does not depend on permissions.
  const std::filesystem::path impossible = runtime.root() / "blocker/runtime";
  setenv("KELM_RUNTIME", impossible.c_str(), 1);

  std::exception_ptr failure;
  try {
    reload_settings();
  } catch (...) {
    failure = std::current_exception();
  }
  // The working path is put back before the assertion, since a failed ASSERT returns at once and
  // would leave later tests with the impossible one.
  setenv("KELM_RUNTIME", runtime.root().c_str(), 1);
  reload_settings();
  ASSERT_TRUE(failure);

  testing_support::FakeMessageBox boxes;
  EXPECT_NE(report_startup_failure(boxes, failure), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].message.find(impossible.string()), std::string::npos)
      << boxes.boxes[0].message;
  EXPECT_NE(boxes.boxes[0].message.find("KELM_RUNTIME"), std::string::npos);
}

}  // namespace
}  // namespace sorvane
