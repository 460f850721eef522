#pragma once

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop_shell.hpp"
#include "app/folder_chooser.hpp"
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
    std::string action;                // the extra button's label, if any
    std::vector<std::string> actions;  // every extra button's label
  };

  void show_error(const std::string& title, const std::string& message) override {
    boxes.push_back({"error", title, message, {}, {}});
  }
  void show_warning(const std::string& title, const std::string& message) override {
    boxes.push_back({"warning", title, message, {}, {}});
  }
  void show_info(const std::string& title, const std::string& message) override {
    boxes.push_back({"info", title, message, {}, {}});
  }
  bool ask_yes_no(const std::string& title, const std::string& message) override {
    boxes.push_back({"question", title, message, {}, {}});
    question_open_ = true;
    if (while_asking) while_asking();
    const bool closed = !question_open_;
    question_open_ = false;
    return closed ? false : next(answers);
  }
  void close_question() override {
    if (!question_open_) return;
    question_open_ = false;
    boxes.push_back({"question closed", {}, {}, {}, {}});
  }
  bool offer_action(BoxIcon icon, const std::string& title, const std::string& message,
                    const std::string& action) override {
    boxes.push_back(
        {icon == BoxIcon::warning ? "warning" : "info", title, message, action, {action}});
    return next(action_answers);
  }
  // Answers with the button labelled choose_labelled when there is one, else from action_choices
  // when one is queued (the index of the button, or nothing for OK), else as offer_action answers
  // for the first button.
  std::optional<std::size_t> offer_actions(BoxIcon icon, const std::string& title,
                                           const std::string& message,
                                           const std::vector<std::string>& actions) override {
    if (actions.empty()) return std::nullopt;
    boxes.push_back(
        {icon == BoxIcon::warning ? "warning" : "info", title, message, actions.front(), actions});
    if (choose_labelled) {
      const auto found = std::find(actions.begin(), actions.end(), *choose_labelled);
      if (found != actions.end()) return static_cast<std::size_t>(found - actions.begin());
    }
    if (!action_choices.empty()) {
      const std::optional<std::size_t> choice = action_choices.front();
      action_choices.pop_front();
      return choice;
    }
    if (next(action_answers)) return 0;
    return std::nullopt;
  }

  std::vector<Box> boxes;
  std::deque<bool> answers;
  std::deque<bool> action_answers;
  std::deque<std::optional<std::size_t>> action_choices;
  std::optional<std::string> choose_labelled;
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

// Chooses the folder it is told to (nothing: the chooser was closed), and
// records where each choice started.
class FakeFolderChooser : public FolderChooser {
 public:
  std::optional<std::filesystem::path> choose_folder(const std::string& title,
                                                     const std::filesystem::path& start) override {
    titles.push_back(title);
    starts.push_back(start);
    return chosen;
  }

  std::optional<std::filesystem::path> chosen;
  std::vector<std::string> titles;
  std::vector<std::filesystem::path> starts;
};

}  // namespace sorvane::testing_support
