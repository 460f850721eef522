#include "app/message_box.hpp"

#include <QMessageBox>
#include <QString>

namespace sorvane {

namespace {

// Texts may carry file and folder names: never let Qt read them as rich text.
QMessageBox::StandardButton show_box(QWidget* parent, QMessageBox::Icon icon,
                                     const std::string& title, const std::string& message,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button) {
  QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(message), buttons,
                  parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(default_button);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void QtMessageBox::show_error(const std::string& title, const std::string& message) {
  show_box(parent_, QMessageBox::Critical, title, message, QMessageBox::Ok, QMessageBox::Ok);
}

void QtMessageBox::show_info(const std::string& title, const std::string& message) {
  show_box(parent_, QMessageBox::Information, title, message, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtMessageBox::ask_yes_no(const std::string& title, const std::string& message) {
  return show_box(parent_, QMessageBox::Question, title, message,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

}  // namespace sorvane
