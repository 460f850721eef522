// Mirror folders from the window: the control that adds them with the folder
// chooser and removes them, the list remembered in system/mirrors.txt, the
// variable that wins over it, the preview that shows where the copies go, and a
// run that files to them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/folder_chooser.hpp"
#include "front/stored_mirrors.hpp"
#include "support/file_contents.hpp"
#include "support/file_tree.hpp"
#include "support/temp_dir.hpp"
#include "window_fixture.hpp"

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using testing_support::FakeFolderChooser;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::WindowTest;
using testing_support::write_file;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What the control's menu offers: each entry's text, and whether it can be chosen.
struct MenuEntry {
  std::string text;
  bool enabled;
  bool operator==(const MenuEntry&) const = default;
};

std::vector<MenuEntry> entries_of(QMenu* menu) {
  std::vector<MenuEntry> entries;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) {
      entries.push_back({action->text().toStdString(), action->isEnabled()});
    }
  }
  return entries;
}

QAction* entry_named(QMenu* menu, const std::string& text) {
  for (QAction* action : menu->actions()) {
    if (action->text().toStdString() == text) return action;
  }
  return nullptr;
}

class WindowMirrors : public WindowTest {
 protected:
  WindowMirrors() {
    unsetenv("KELM_MIRRORS");
    if (const char* home = std::getenv("HOME")) home_ = home;
  }
  ~WindowMirrors() override {
    unsetenv("KELM_MIRRORS");
    if (home_) {
      setenv("HOME", home_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

  // Adds folder through the control's menu, the chooser answering with it.
  void add_through_the_menu(MainWindow& w, const fs::path& folder) {
    chooser.chosen = folder;
    controller().set_folder_chooser(chooser);
    w.refresh_mirrors();
    QAction* add = entry_named(w.mirrors_menu(), "Adicionar espelho...");
    ASSERT_NE(add, nullptr);
    add->trigger();
  }

  std::string preview_folder() const {
    const std::string line = window->preview_var()->text().toStdString();
    const std::string mark = "A pasta sera: ";
    const std::size_t at = line.find(mark);
    return at == std::string::npos
               ? std::string()
               : line.substr(at + mark.size(), line.find('\n') - at - mark.size());
  }

  TempDir drive_a;
  TempDir drive_b;
  FakeFolderChooser chooser;

 private:
  std::optional<std::string> home_;
};

TEST_F(WindowMirrors, AddedAndRemovedFromTheMenuRememberedAndShownInThePreview) {
  add_ingest_files(2);
  setenv("HOME", drive_a.path().c_str(), 1);
  MainWindow& w = open_window();
  EXPECT_EQ(w.btn_mirrors()->text().toStdString(), "Espelhos: 0");
  EXPECT_EQ(
      entries_of(w.mirrors_menu()),
      (std::vector<MenuEntry>{{"Adicionar espelho...", true},
                              {"Nenhum espelho: as copias ficam so em 10_PROCESSED", false}}));
  const std::string without = w.preview_var()->text().toStdString();
  EXPECT_FALSE(contains(without, "\n")) << without;

  add_through_the_menu(w, drive_a / "shuttle");
  add_through_the_menu(w, drive_b.path());
  add_through_the_menu(w, drive_b.path());  // already there: once
  ASSERT_EQ(chooser.starts.size(), 3u);
  EXPECT_EQ(chooser.starts[0], drive_a.path()) << "the first opens in the home folder";
  EXPECT_EQ(chooser.starts[1], drive_a.path()) << "then beside the last mirror added";
  EXPECT_EQ(chooser.titles[0], "Escolha a pasta do espelho");

  EXPECT_EQ(read_file(runtime.root() / "system/mirrors.txt"),
            (drive_a / "shuttle").string() + "\n" + drive_b.path().string() + "\n");
  EXPECT_EQ(w.btn_mirrors()->text().toStdString(), "Espelhos: 2");
  const std::string remove_a = "Remover " + (drive_a / "shuttle").string();
  const std::string remove_b = "Remover " + drive_b.path().string();
  EXPECT_EQ(
      entries_of(w.mirrors_menu()),
      (std::vector<MenuEntry>{{"Adicionar espelho...", true}, {remove_a, true}, {remove_b, true}}));
  const std::string folder = preview_folder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(w.preview_var()->text().toStdString(),
            without + "\nCopia tambem em: " + (drive_a / "shuttle" / folder).string() +
                "\nCopia tambem em: " + (drive_b / folder).string());
  EXPECT_EQ(controller().job_request().environment.mirrors,
            (std::vector<fs::path>{drive_a / "shuttle", drive_b.path()}));

  entry_named(w.mirrors_menu(), remove_a)->trigger();
  EXPECT_EQ(read_file(runtime.root() / "system/mirrors.txt"), drive_b.path().string() + "\n");
  EXPECT_EQ(w.preview_var()->text().toStdString(),
            without + "\nCopia tambem em: " + (drive_b / folder).string());
  entry_named(w.mirrors_menu(), remove_b)->trigger();
  EXPECT_EQ(w.preview_var()->text().toStdString(), without);
  EXPECT_TRUE(controller().job_request().environment.mirrors.empty());

  // Remembered: a new window (a new start of the program) shows the list.
  write_stored_mirrors(runtime.root(), {drive_b.path()});
  MainWindow& again = open_window();
  EXPECT_EQ(again.btn_mirrors()->text().toStdString(), "Espelhos: 1");
  EXPECT_NE(entry_named(again.mirrors_menu(), remove_b), nullptr);
}

// KELM_MIRRORS wins: the control lists its folders, none to be chosen, says so,
// never opens the chooser, and a run takes the variable's list.
TEST_F(WindowMirrors, TheVariableWinsAndItsListIsShownReadOnly) {
  add_ingest_files(1);
  write_stored_mirrors(runtime.root(), {drive_a.path()});
  setenv("KELM_MIRRORS", (drive_b.path().string() + ":" + (drive_b / "two").string()).c_str(), 1);
  MainWindow& w = open_window();
  EXPECT_EQ(w.btn_mirrors()->text().toStdString(), "Espelhos: 2");
  EXPECT_EQ(entries_of(w.mirrors_menu()),
            (std::vector<MenuEntry>{{"Definidos por KELM_MIRRORS (somente leitura)", false},
                                    {drive_b.path().string(), false},
                                    {(drive_b / "two").string(), false}}));
  EXPECT_TRUE(contains(w.btn_mirrors()->toolTip().toStdString(), "KELM_MIRRORS"));
  EXPECT_TRUE(contains(w.preview_var()->text().toStdString(),
                       "\nCopia tambem em: " + (drive_b / preview_folder()).string() + "\n"))
      << w.preview_var()->text().toStdString();

  controller().set_folder_chooser(chooser);
  chooser.chosen = drive_a / "other";
  controller().on_add_mirror();
  controller().on_remove_mirror(drive_a.path());
  EXPECT_TRUE(chooser.starts.empty());
  EXPECT_EQ(read_stored_mirrors(runtime.root()), std::vector<fs::path>{drive_a.path()});
  EXPECT_EQ(controller().job_request().environment.mirrors,
            (std::vector<fs::path>{drive_b.path(), drive_b / "two"}));
}

// The desktop's own chooser adds the mirror, and a run of the window files every
// file to it as well: the same names under MIRROR/{project folder}/, its own
// logs and history, no backup; the closing box names both destinations.
TEST_F(WindowMirrors, TheDesktopChooserAddsAMirrorAndARunFilesToIt) {
#ifdef __SANITIZE_THREAD__
  // The dialog lists folders on a thread of Qt's own, uninstrumented, whose
  // condition variable ThreadSanitizer then sees destroyed in a race.
  GTEST_SKIP() << "the desktop's file dialog races inside Qt's uninstrumented threads";
#endif
  add_ingest_files(3, "frames");
  MainWindow& w = open_window();
  const fs::path mirror = drive_a / "shuttle";
  fs::create_directories(mirror);
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000));
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(QString::fromStdString(mirror.string()));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  w.refresh_mirrors();
  entry_named(w.mirrors_menu(), "Adicionar espelho...")->trigger();
  ASSERT_EQ(read_stored_mirrors(runtime.root()), std::vector<fs::path>{mirror});

  boxes.action_choices.push_back(std::nullopt);
  w.btn_run()->click();
  EXPECT_FALSE(w.btn_mirrors()->isEnabled()) << "the list stays as it is during a run";
  ASSERT_TRUE(wait_for_run_end());
  EXPECT_TRUE(w.btn_mirrors()->isEnabled());

  const auto projects = testing_support::entry_names(runtime.processed());
  ASSERT_EQ(projects.size(), 1u);
  const fs::path project = runtime.processed() / projects[0];
  const fs::path copy = mirror / projects[0];
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "Concluido") << boxes.boxes[0].message;
  EXPECT_TRUE(contains(boxes.boxes[0].message, "Pasta do projeto:\n" + project.string() +
                                                   "\n\nCopias nos espelhos:\n" + copy.string()))
      << boxes.boxes[0].message;
  for (int i = 1; i <= 3; ++i) {
    const std::string name = "clip" + std::to_string(i) + ".mov";
    EXPECT_EQ(read_file(project / "_VIDEOS" / name), "frames");
    EXPECT_EQ(read_file(copy / "_VIDEOS" / name), "frames") << name;
  }
  EXPECT_FALSE(fs::exists(copy / "__FILES_BACKUP"));
  EXPECT_TRUE(fs::is_directory(copy / "ascmhl"));
  EXPECT_TRUE(fs::is_directory(copy / "logs"));
}

// A remembered mirror whose drive is not there: the run is refused before it
// touches anything, in a box that names the mirror and why.
TEST_F(WindowMirrors, AMirrorThatIsGoneRefusesTheRunInItsOwnBox) {
  add_ingest_files(2);
  const fs::path gone = drive_a / "unplugged";
  write_stored_mirrors(runtime.root(), {gone});
  MainWindow& w = open_window();
  w.btn_run()->click();
  ASSERT_TRUE(wait_for_run_end());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].kind, "warning");
  EXPECT_EQ(boxes.boxes[0].title, "ERR_MIRROR_REFUSED - Espelho indisponivel");
  EXPECT_EQ(boxes.boxes[0].message.rfind(
                "O espelho " + gone.string() + " nao pode receber o lote: a pasta nao existe", 0),
            0u)
      << boxes.boxes[0].message;
  EXPECT_TRUE(fs::is_empty(runtime.processed()));
  EXPECT_EQ(testing_support::entry_names(runtime.ingest()).size(), 2u);
  EXPECT_TRUE(error_report().empty()) << "a refusal is no failure of the run";
}

}  // namespace
}  // namespace sorvane
