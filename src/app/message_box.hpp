#pragma once

#include <string>

class QWidget;

namespace sorvane {

// The message-box facility of the window. Texts are shown as plain text.
class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual void show_error(const std::string& title, const std::string& message) = 0;
  virtual void show_info(const std::string& title, const std::string& message) = 0;
  virtual bool ask_yes_no(const std::string& title, const std::string& message) = 0;
};

// Modal QMessageBox boxes over a parent window.
class QtMessageBox : public MessageBox {
 public:
  explicit QtMessageBox(QWidget* parent) : parent_(parent) {}
  void show_error(const std::string& title, const std::string& message) override;
  void show_info(const std::string& title, const std::string& message) override;
  bool ask_yes_no(const std::string& title, const std::string& message) override;

 private:
  QWidget* parent_;
};

}  // namespace sorvane
