// The controller's Beta ID, web-form and first-run operations.
#include <QLabel>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/best_effort.hpp"
#include "app/desktop_shell.hpp"
#include "app/message_box.hpp"
#include "app/ui_controller.hpp"
#include "app/web_forms.hpp"
#include "core/messages.hpp"
#include "front/beta_id.hpp"

namespace sorvane {

namespace {

void open_form(DesktopShell& shell, MessageBox& messagebox, const std::string& url,
               std::string_view title_key) {
  if (!shell.open_url(url)) messagebox.show_error(tr(title_key), tr("ui.browser_error"));
}

// A lookup that fails gives false, the same as a missing flag, so the notice is then shown rather
// than skipped.
bool first_run_flag_exists() {
  std::error_code ec;
  return std::filesystem::exists(first_run_flag_file(), ec);
}

}  // namespace

// The ID is returned even without a label. Plain text keeps Qt from reading any character of it as
// markup.
std::string UIController::refresh_beta_id(QLabel* beta_var) {
  std::string beta_id = get_or_create_beta_id();
  if (beta_var != nullptr) {
    beta_var->setTextFormat(Qt::PlainText);
    beta_var->setText(QString::fromStdString(beta_id));
  }
  return beta_id;
}

void UIController::on_register(QLabel* beta_var) {
  best_effort("sign-up", [&] {
    // Refreshing first means the label and the form's URL carry the same ID.
    const std::string beta_id = refresh_beta_id(beta_var);
    open_form(shell, messagebox, build_registration_url(beta_id), "ui.signup");
  });
}

void UIController::on_feedback(QLabel* beta_var) {
  best_effort("feedback", [&] {
    const std::string beta_id = refresh_beta_id(beta_var);
    open_form(shell, messagebox, build_feedback_url(beta_id), "ui.feedback");
  });
}

void UIController::maybe_first_run_popup(QLabel* beta_var,
                                         const std::function<void()>& on_register_callback) {
  // Kept outside the guarded block so that a yes survives a failure to write the flag: sign-up
  // still opens, and with no flag on disk the question comes back at the next call.
  bool open_sign_up = false;
  best_effort("first-run notice", [&] {
    if (first_run_flag_exists()) return;
    const std::string beta_id = refresh_beta_id(beta_var);
    open_sign_up =
        messagebox.ask_yes_no(std::string(FIRST_RUN_QUESTION_TITLE), first_run_question(beta_id));
    // Written after the answer, whether yes or no, so declining also ends the notice.
    write_state_file(first_run_flag_file(), "shown");
  });
  // Runs outside best_effort, so an exception from the callback reaches the caller.
  if (open_sign_up && on_register_callback) on_register_callback();
}

}  // namespace sorvane
