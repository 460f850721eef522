/*
 * Tests how UIController handles the Beta ID: its file, the label showing it, the first-run notice
 * and the two buttons that open web forms. Each test gets a new runtime folder, with fakes in
 * place of message boxes and the browser, and checks the label, the files on disk, the recorded
 * boxes and the opened links. State meant to outlast a controller is checked by starting a second
 * one on the same folder.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <regex>
#include <string>

#include "app/fakes.hpp"
#include "app/ui_controller.hpp"
#include "app/web_forms.hpp"
#include "support/temp_runtime.hpp"

namespace sorvane {
namespace {

using testing_support::FakeDesktopShell;
using testing_support::FakeMessageBox;
using testing_support::read_file;
using testing_support::TempRuntime;

// Notes what the Beta ID label showed when an error box came up.
class LabelWatchingMessageBox : public FakeMessageBox {
 public:
  // Reads the label before passing the call on, so the stored text is what the user would see
  // behind the box. With no label watched it stores an empty string.
  void show_error(const std::string& title, const std::string& message) override {
    label_text_at_error = watched == nullptr ? "" : watched->text().toStdString();
    FakeMessageBox::show_error(title, message);
  }
  QLabel* watched = nullptr;
  std::string label_text_at_error;
};

// The controller is declared after the window, boxes and shell it is given, so it is built after
// them and destroyed before them.
class BetaController : public ::testing::Test {
 protected:
  std::filesystem::path beta_id_path() const { return runtime.root() / "system/beta_id.txt"; }
  std::filesystem::path flag_path() const { return runtime.root() / "system/first_run.flag"; }
  std::string label_text() const { return beta_label.text().toStdString(); }

  // What run_ui does at start: show the Beta ID, then the notice 200 ms later.
  void start(UIController& ui) {
    ui.refresh_beta_id(&beta_label);
    // The callback counts its own call before opening the form, so a test can tell whether the
    // notice asked for sign-up separately from whether a link was opened.
    ui.maybe_first_run_popup(&beta_label, [&] {
      ++sign_up_calls;
      ui.on_register(&beta_label);
    });
  }

  // A regular file at the folder's path makes creating the folder fail whatever the user's rights,
  // which removing write permission would not do for root. The old folder has to go first, or the
  // file could not take its name.
  void make_system_folder_impossible() {
    std::filesystem::remove_all(runtime.root() / "system");
    testing_support::write_file(runtime.root() / "system", "a file where the folder belongs");
  }

  TempRuntime runtime;
  LabelWatchingMessageBox boxes;
  FakeDesktopShell shell;
  QWidget window;
  QLabel beta_label;
  UIController controller{&window, boxes, shell};
  int sign_up_calls = 0;
};

// No answer is queued in the fake box, and the test expects that to act as No: the flag is still
// written, but the sign-up callback does not run.
TEST_F(BetaController, FirstStartCreatesTheIdShowsTheNoticeOnceAndWritesTheFlagOnNo) {
  start(controller);

  const std::string beta_id = label_text();
  EXPECT_TRUE(std::regex_match(beta_id, std::regex("^SRN-[0-9A-F]{6}$"))) << beta_id;
  // The file ends the ID with a newline that the label must not show.
  EXPECT_EQ(read_file(beta_id_path()), beta_id + "\n");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].kind, "question");
  EXPECT_EQ(boxes.boxes[0].title, "Sorvane Beta");
  EXPECT_EQ(boxes.boxes[0].message,
            std::string(TERMS_TEXT) + "\n\nSeu Beta ID: " + beta_id + "\n\nAbrir cadastro agora?");
  EXPECT_EQ(read_file(flag_path()), "shown\n");
  EXPECT_EQ(sign_up_calls, 0);
  EXPECT_TRUE(shell.opened_urls.empty());

  // The next start of the same installation: same ID, no notice.
  FakeMessageBox next_boxes;
  QLabel next_label;
  // The second controller gets its own boxes and label, so the runtime folder is the only place
  // from which it can learn the ID and that the notice was shown.
  UIController next{&window, next_boxes, shell};
  next.refresh_beta_id(&next_label);
  next.maybe_first_run_popup(&next_label, [&] { ++sign_up_calls; });
  EXPECT_EQ(next_label.text().toStdString(), beta_id);
  EXPECT_TRUE(next_boxes.boxes.empty());
  EXPECT_EQ(sign_up_calls, 0);
}

TEST_F(BetaController, AnsweringYesWritesTheFlagAndOpensTheSignUpFormOnce) {
  // Queues a Yes for the question that start brings up.
  boxes.answers.push_back(true);
  start(controller);

  EXPECT_EQ(sign_up_calls, 1);
  EXPECT_EQ(read_file(flag_path()), "shown\n");
  ASSERT_EQ(shell.opened_urls.size(), 1u);
  EXPECT_EQ(shell.opened_urls[0], build_registration_url(label_text()));
  EXPECT_EQ(boxes.boxes.size(), 1u);  // the question only
}

// Both buttons have the same signature, so member pointers run them through one body, each paired
// with the function that builds its expected link.
TEST_F(BetaController, ButtonsOpenTheFormForTheIdInTheFileAtThatMoment) {
  struct Case {
    const char* name;
    void (UIController::*action)(QLabel*);
    std::string (*link)(std::string_view);
  };
  const Case cases[] = {
      {"sign-up", &UIController::on_register, &build_registration_url},
      {"feedback", &UIController::on_feedback, &build_feedback_url},
  };
  // Puts the first ID in the label, so a button that reused the label instead of reading the file
  // again would fail below.
  controller.refresh_beta_id(&beta_label);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell.opened_urls.clear();
    // The outer space and the newline must be trimmed and the inner space kept: " SRN-ABC123
    // feedback" with its newline becomes "SRN-ABC123 feedback". The case name makes the ID differ
    // in each round.
    testing_support::write_file(beta_id_path(), std::string(" SRN-ABC123 ") + c.name + "\n");
    const std::string edited = std::string("SRN-ABC123 ") + c.name;

    (controller.*c.action)(&beta_label);

    EXPECT_EQ(label_text(), edited);
    ASSERT_EQ(shell.opened_urls.size(), 1u);
    EXPECT_EQ(shell.opened_urls[0], c.link(edited));
    EXPECT_TRUE(boxes.boxes.empty());
  }
}

// The label must already hold the ID from the file when the error box appears, not only once the
// action has returned.
TEST_F(BetaController, AFailedBrowserLaunchShowsTheBoxAfterTheIdWasRefreshed) {
  struct Case {
    const char* name;
    void (UIController::*action)(QLabel*);
    std::string title;
  };
  const Case cases[] = {
      {"sign-up", &UIController::on_register, "Cadastre-se"},
      {"feedback", &UIController::on_feedback, "Feedback"},
  };
  shell.fail_url = true;
  boxes.watched = &beta_label;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.boxes.clear();
    // Resetting the label makes the second round prove its own refresh instead of passing on the
    // first round's text.
    beta_label.setText("old text");
    testing_support::write_file(beta_id_path(), "SRN-0BEEF0\n");

    (controller.*c.action)(&beta_label);

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, "error");
    EXPECT_EQ(boxes.boxes[0].title, c.title);
    EXPECT_EQ(boxes.boxes[0].message, "Falha ao abrir o navegador.");
    EXPECT_EQ(boxes.label_text_at_error, "SRN-0BEEF0");
  }
}

TEST_F(BetaController, TheLabelShowsTheIdAsPlainText) {
  testing_support::write_file(beta_id_path(), "<b>SRN-1</b>\n");
  EXPECT_EQ(controller.refresh_beta_id(&beta_label), "<b>SRN-1</b>");
  // QLabel detects rich text by default and text() returns the source string either way, so only
  // the format shows that the tags are not rendered.
  EXPECT_EQ(beta_label.textFormat(), Qt::PlainText);
  EXPECT_EQ(label_text(), "<b>SRN-1</b>");
}

TEST_F(BetaController, ASystemPathThatCannotBeCreatedEndsEveryActionWithoutAMessage) {
  make_system_folder_impossible();
  beta_label.setText("before");

  // refresh_beta_id lets the error out, while the buttons and the notice called next must end
  // quietly: no exception, box, link or callback, and the label unchanged.
  EXPECT_THROW(controller.refresh_beta_id(&beta_label), std::filesystem::filesystem_error);
  controller.on_register(&beta_label);
  controller.on_feedback(&beta_label);
  controller.maybe_first_run_popup(&beta_label, [&] { ++sign_up_calls; });

  EXPECT_EQ(label_text(), "before");
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(shell.opened_urls.empty());
  EXPECT_EQ(sign_up_calls, 0);
  // The blocking file must also survive; no action may replace it with a folder.
  EXPECT_TRUE(std::filesystem::is_regular_file(runtime.root() / "system"));
}

}  // namespace
}  // namespace sorvane
