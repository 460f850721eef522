#pragma once

#include <QMessageBox>
#include <QPointer>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace sorvane {

enum class BoxIcon { information, warning };

// The message-box facility of the window. Texts are shown as plain text.
class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual void show_error(const std::string& title, const std::string& message) = 0;
  virtual void show_warning(const std::string& title, const std::string& message) = 0;
  virtual void show_info(const std::string& title, const std::string& message) = 0;
  virtual bool ask_yes_no(const std::string& title, const std::string& message) = 0;
  // Closes an open yes/no question as if No were pressed; nothing when none is open.
  virtual void close_question() = 0;
  // A box with OK and one more button labelled `action`; true when that button
  // closed it.
  virtual bool offer_action(BoxIcon icon, const std::string& title, const std::string& message,
                            const std::string& action) = 0;
  // A box with OK and a button for each of actions, in order; the index of the
  // button that closed it, nothing for OK. By default only the first action.
  virtual std::optional<std::size_t> offer_actions(BoxIcon icon, const std::string& title,
                                                   const std::string& message,
                                                   const std::vector<std::string>& actions) {
    if (actions.empty()) return std::nullopt;
    if (offer_action(icon, title, message, actions.front())) return 0;
    return std::nullopt;
  }
};

// Modal QMessageBox boxes over a parent window.
class QtMessageBox : public MessageBox {
 public:
  explicit QtMessageBox(QWidget* parent) : parent_(parent) {}
  void show_error(const std::string& title, const std::string& message) override;
  void show_warning(const std::string& title, const std::string& message) override;
  void show_info(const std::string& title, const std::string& message) override;
  bool ask_yes_no(const std::string& title, const std::string& message) override;
  void close_question() override;
  bool offer_action(BoxIcon icon, const std::string& title, const std::string& message,
                    const std::string& action) override;
  std::optional<std::size_t> offer_actions(BoxIcon icon, const std::string& title,
                                           const std::string& message,
                                           const std::vector<std::string>& actions) override;

 private:
  QWidget* parent_;
  QPointer<QMessageBox> question_;  // the yes/no box while it is open
};

// The box QtMessageBox shows, before it is shown. Its texts are plain text. Over
// a parent window that is not on screen (start-up has failed before showing it)
// the box has no parent, so Qt centres it on the screen.
std::unique_ptr<QMessageBox> build_message_box(QWidget* parent, QMessageBox::Icon icon,
                                               const std::string& title, const std::string& message,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton default_button);

}  // namespace sorvane
