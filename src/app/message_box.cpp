/*
 * Runs each request as a modal QMessageBox that one call builds, executes and destroys before it
 * returns. build_message_box() does the common set-up; the callers add what differs, run exec()
 * and turn the outcome into nothing, a yes/no or an index. While exec() blocks its caller, its
 * nested event loop keeps delivering events, so close_question() can run while ask_yes_no() waits,
 * and question_ is the state the two share.
 */
#include "app/message_box.hpp"

#include <QPushButton>
#include <QString>
#include <QWidget>

namespace sorvane {

namespace {

QMessageBox::StandardButton show_box(QWidget* parent, QMessageBox::Icon icon,
                                     const std::string& title, const std::string& message,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button) {
  const auto box = build_message_box(parent, icon, title, message, buttons, default_button);
  return static_cast<QMessageBox::StandardButton>(box->exec());
}

}  // namespace

// Texts may carry file and folder names: never let Qt read them as rich text.
std::unique_ptr<QMessageBox> build_message_box(QWidget* parent, QMessageBox::Icon icon,
                                               const std::string& title, const std::string& message,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton default_button) {
  QWidget* const shown_parent = parent != nullptr && parent->isVisible() ? parent : nullptr;
  auto box = std::make_unique<QMessageBox>(icon, QString::fromStdString(title),
                                           QString::fromStdString(message), buttons, shown_parent);
  box->setTextFormat(Qt::PlainText);
  box->setDefaultButton(default_button);
  return box;
}

void QtMessageBox::show_error(const std::string& title, const std::string& message) {
  show_box(parent_, QMessageBox::Critical, title, message, QMessageBox::Ok, QMessageBox::Ok);
}

void QtMessageBox::show_warning(const std::string& title, const std::string& message) {
  show_box(parent_, QMessageBox::Warning, title, message, QMessageBox::Ok, QMessageBox::Ok);
}

void QtMessageBox::show_info(const std::string& title, const std::string& message) {
  show_box(parent_, QMessageBox::Information, title, message, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtMessageBox::ask_yes_no(const std::string& title, const std::string& message) {
  const auto box = build_message_box(parent_, QMessageBox::Question, title, message,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  // Set before exec(), which blocks until the box closes, so that close_question() can find the
  // box meanwhile. It needs no reset: a QPointer turns null when its object is destroyed, here as
  // box leaves scope.
  question_ = box.get();
  const int answer = box->exec();
  return answer == QMessageBox::Yes;
}

void QtMessageBox::close_question() {
  // Ends the exec() in ask_yes_no() with the result No, so that call returns false to its own
  // caller.
  if (question_) question_->done(QMessageBox::No);
}

bool QtMessageBox::offer_action(BoxIcon icon, const std::string& title, const std::string& message,
                                const std::string& action) {
  const auto box = build_message_box(
      parent_, icon == BoxIcon::warning ? QMessageBox::Warning : QMessageBox::Information, title,
      message, QMessageBox::Ok, QMessageBox::Ok);
  QPushButton* const action_button =
      box->addButton(QString::fromStdString(action), QMessageBox::ActionRole);
  box->exec();
  // exec() returns an opaque value for a button added by text and role, so the pressed button is
  // recognised by its pointer, while box still owns it.
  return box->clickedButton() == action_button;
}

std::optional<std::size_t> QtMessageBox::offer_actions(BoxIcon icon, const std::string& title,
                                                       const std::string& message,
                                                       const std::vector<std::string>& actions) {
  const auto box = build_message_box(
      parent_, icon == BoxIcon::warning ? QMessageBox::Warning : QMessageBox::Information, title,
      message, QMessageBox::Ok, QMessageBox::Ok);
  std::vector<QPushButton*> buttons;
  for (const std::string& action : actions) {
    buttons.push_back(box->addButton(QString::fromStdString(action), QMessageBox::ActionRole));
  }
  box->exec();
  // With two actions, pressing the second one's button gives 1. OK is not in buttons, so it falls
  // through to nullopt, as does an empty actions list, which leaves OK alone.
  for (std::size_t index = 0; index < buttons.size(); ++index) {
    if (box->clickedButton() == buttons[index]) return index;
  }
  return std::nullopt;
}

}  // namespace sorvane
