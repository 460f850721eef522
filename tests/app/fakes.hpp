#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/desktop_shell.hpp"
#include "app/message_box.hpp"

namespace sorvane::testing_support {

// Records every box instead of showing it; yes/no questions and boxes that offer
// an action take queued answers (default: no, and OK). A question stays open while
// while_asking runs; one closed by close_question meanwhile is recorded as a box of
// kind "question closed" and answers no.
class FakeMessageBox : public MessageBox {
 public:
  struct Box {
    std::string kind;  // "error", "warning", "info" or "question"
    std::string title;
    std::string message;
    std::string action;  // the extra button's label, if any
  };

  void show_error(const std::string& title, const std::string& message) override {
    boxes.push_back({"error", title, message, {}});
  }
  void show_warning(const std::string& title, const std::string& message) override {
    boxes.push_back({"warning", title, message, {}});
  }
  void show_info(const std::string& title, const std::string& message) override {
    boxes.push_back({"info", title, message, {}});
  }
  bool ask_yes_no(const std::string& title, const std::string& message) override {
    boxes.push_back({"question", title, message, {}});
    question_open_ = true;
    if (while_asking) while_asking();
    const bool closed = !question_open_;
    question_open_ = false;
    return closed ? false : next(answers);
  }
  void close_question() override {
    if (!question_open_) return;
    question_open_ = false;
    boxes.push_back({"question closed", {}, {}, {}});
  }
  bool offer_action(BoxIcon icon, const std::string& title, const std::string& message,
                    const std::string& action) override {
    boxes.push_back({icon == BoxIcon::warning ? "warning" : "info", title, message, action});
    return next(action_answers);
  }

  std::vector<Box> boxes;
  std::deque<bool> answers;
  std::deque<bool> action_answers;
  std::function<void()> while_asking;

 private:
  bool question_open_ = false;
  static bool next(std::deque<bool>& queue) {
    if (queue.empty()) return false;
    const bool answer = queue.front();
    queue.pop_front();
    return answer;
  }
};

// Records what would be opened; open_url fails when told to.
class FakeDesktopShell : public DesktopShell {
 public:
  bool open_folder(const std::string& path) override {
    opened_folders.push_back(path);
    return true;
  }
  bool open_url(const std::string& url) override {
    opened_urls.push_back(url);
    return !fail_url;
  }

  std::vector<std::string> opened_folders;
  std::vector<std::string> opened_urls;
  bool fail_url = false;
};

}  // namespace sorvane::testing_support
