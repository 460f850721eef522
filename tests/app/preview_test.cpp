/*
 * Drives the main window through its scan button and checks what one preview leaves behind: the
 * preview text, the status line, whether Run is offered, the tag in the environment, and the lines
 * in the logs. Opening the window already runs a preview, so folders and files meant for that
 * first one must exist before open_window. Results are read straight after the click, which works
 * because a preview finishes inside it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <string>

#include "core/time_stamps.hpp"
#include "window_fixture.hpp"

namespace sorvane {
namespace {

using testing_support::SCAN_HEADER;
using testing_support::WindowTest;
using testing_support::write_file;

TEST_F(WindowTest, PreviewShowsWhatARunWouldDo) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool running;
    // Only the start is compared, because the full text goes on with the rest of the folder name
    // and its time stamp.
    std::string preview;  // prefix
    std::string status;
    bool run_enabled;
  };
  const std::filesystem::path ingest = runtime.ingest();
  // The two running cases differ: with files present the status reports the run, while an empty
  // folder gives the same status as when idle. Run stays off in both.
  const Case cases[] = {
      {"blocked", [&] { std::filesystem::create_directories(ingest / "CARD_A"); }, false,
       "Pastas detectadas em 00_INGEST.", "Bloqueado: remova as pastas de 00_INGEST.", false},
      {"empty", [] {}, false, "Nenhum arquivo encontrado em 00_INGEST.",
       "Coloque arquivos na pasta 00_INGEST e clique em Executar.", false},
      {"files", [&] { add_ingest_files(3); }, false, "3 arquivos detectados. A pasta sera: Acme_",
       "Pronto.", true},
      {"files during a run", [&] { add_ingest_files(3); }, true,
       "3 arquivos detectados. A pasta sera: Acme_", "Processando...", false},
      {"empty during a run", [] {}, true, "Nenhum arquivo encontrado em 00_INGEST.",
       "Coloque arquivos na pasta 00_INGEST e clique em Executar.", false},
  };
  MainWindow& w = open_window();
  w.client_entry()->setText("Acme");
  w.project_entry()->setText("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One window serves all cases, so the folder is rebuilt each time; otherwise CARD_A from the
    // first case would still block the second.
    std::filesystem::remove_all(ingest);
    std::filesystem::create_directories(ingest);
    c.arrange();
    // Only the flag is set and no job runs, so the case tests how the preview reads it.
    controller().is_running = c.running;
    // Starts the button in the opposite state, so a preview that never touches it fails the check
    // below.
    w.btn_run()->setEnabled(!c.run_enabled);

    w.btn_scan()->click();

    // rfind with position 0 can match only at the start, so 0 means the text begins with the
    // prefix and anything else is npos.
    EXPECT_EQ(text(w.preview_var()).rfind(c.preview, 0), 0u) << text(w.preview_var());
    EXPECT_EQ(text(w.status_var()), c.status);
    EXPECT_EQ(w.btn_run()->isEnabled(), c.run_enabled);
  }
  controller().is_running = false;
}

TEST_F(WindowTest, PreviewNamesTheProjectFolderFromTheCleanedTags) {
  add_ingest_files(2);
  MainWindow& w = open_window();
  w.client_entry()->setText("Acme");
  w.project_entry()->setText("");
  // The minute may turn during the click, so the stamp is taken on both sides and either one is
  // accepted in the name.
  const std::string before = folder_stamp();
  w.btn_scan()->click();
  const std::string after = folder_stamp();
  const std::string preview = text(w.preview_var());
  EXPECT_TRUE(preview == "2 arquivos detectados. A pasta sera: Acme_PROJECT_" + before ||
              preview == "2 arquivos detectados. A pasta sera: Acme_PROJECT_" + after)
      << preview;
  EXPECT_EQ(std::string(std::getenv("KELM_CLIENT_TAG")), "Acme");
  EXPECT_EQ(w.project_entry()->text().toStdString(), "") << "tag fields are never rewritten";
}

// A tag the front-end rule keeps whole can still make a folder name the job
// refuses; the preview says so and offers no run.
TEST_F(WindowTest, PreviewRefusesTagsThatCannotNameAFolder) {
  add_ingest_files(2);
  MainWindow& w = open_window();
  ASSERT_TRUE(w.btn_run()->isEnabled());
  // 250 letters plus "_PROJECT_" already make 259 bytes before the stamp, past the 255 that the
  // status names.
  w.client_entry()->setText(QString(250, 'a'));

  w.btn_scan()->click();

  EXPECT_EQ(text(w.preview_var()), "2 arquivos detectados. As tags nao servem de nome de pasta.");
  EXPECT_EQ(text(w.status_var()),
            "Bloqueado: nome de pasta com mais de 255 bytes; encurte as tags.");
  EXPECT_FALSE(w.btn_run()->isEnabled());
  const auto lines = system_log();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("[WARNING] [ui_controller] FOLDER_NAME_REFUSED reason=project "
                               "folder name 'aaa",
                               0),
            0u)
      << lines.back();

  // A refusal must not stick: a shorter tag and a new scan offer Run again.
  w.client_entry()->setText("Acme");
  w.btn_scan()->click();
  EXPECT_EQ(text(w.status_var()), "Pronto.");
  EXPECT_TRUE(w.btn_run()->isEnabled());
}

TEST_F(WindowTest, EveryPreviewLogsAScanAndItsTags) {
  MainWindow& w = open_window();
  w.client_entry()->setText("Acme Films");
  w.btn_scan()->click();
  const auto lines = system_log();
  // Guards the index below: with fewer than two lines the unsigned subtraction would wrap to a
  // huge number.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], SCAN_HEADER);
  EXPECT_EQ(lines.back(),
            "[INFO] [ui_controller] TAGS_APPLIED client=Acme_Films project=PROJECT source=ui");
}

TEST_F(WindowTest, BlockedPreviewLogsAWarningAndAnErrorReport) {
  for (int i = 1; i <= 12; ++i) {
    std::filesystem::create_directories(runtime.ingest() / ("D" + std::to_string(i)));
  }
  // A name made of blanks is a legal folder, but the logged list must still hold no space.
  std::filesystem::create_directories(runtime.ingest() / "   ");
  open_window();

  const auto lines = system_log();
  ASSERT_FALSE(lines.empty());
  const std::string& warning = lines.back();
  const std::string prefix =
      "[WARNING] [ui_controller] SCAN_BLOCKED reason=INGEST_HAS_FOLDERS names=";
  ASSERT_EQ(warning.rfind(prefix, 0), 0u) << warning;
  const std::string names = warning.substr(prefix.size());
  // Nine commas mean ten names, so the list is cut short although thirteen folders exist.
  EXPECT_EQ(std::count(names.begin(), names.end(), ','), 9) << names;
  EXPECT_EQ(names.find(' '), std::string::npos) << names;

  const auto report = error_report();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0], "[ERROR] [ui_controller] ERR_INGEST_HAS_FOLDERS names=" + names);
}

TEST_F(WindowTest, AFailedPreviewKeepsTheWindowAsItWas) {
  add_ingest_files(2);
  MainWindow& w = open_window();
  const std::string preview = text(w.preview_var());
  ASSERT_TRUE(w.btn_run()->isEnabled());

  // With a regular file in place of the logs folder the preview cannot write its log lines and
  // fails.
  std::filesystem::remove_all(runtime.root() / "90_LOGS");
  write_file(runtime.root() / "90_LOGS", "a file where the logs folder belongs");
  // With the two files gone, a preview that went on regardless would change the text and disable
  // Run, so the unchanged window shows that it stopped.
  std::filesystem::remove_all(runtime.ingest());
  w.btn_scan()->click();

  EXPECT_EQ(text(w.preview_var()), preview);
  EXPECT_EQ(text(w.status_var()), "Pronto.");
  EXPECT_TRUE(w.btn_run()->isEnabled());
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
}  // namespace sorvane
