// Mirror folders from the window: the list the user adds to and takes from with
// the desktop's folder chooser, remembered in system/mirrors.txt, unless
// KELM_MIRRORS is set, which then stands alone.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/best_effort.hpp"
#include "app/folder_chooser.hpp"
#include "app/message_box.hpp"
#include "app/ui_controller.hpp"
#include "core/messages.hpp"
#include "core/settings.hpp"
#include "front/front_log.hpp"
#include "front/stored_mirrors.hpp"

namespace sorvane {

namespace {

// The chooser opens beside the last mirror added (another folder of the same
// drive is the likely next one), else in the user's home.
std::filesystem::path chooser_start(const std::vector<std::filesystem::path>& mirrors) {
  // For a last mirror of /mnt/drive/copy this gives /mnt/drive, where its sibling folders are
  // listed.
  if (!mirrors.empty()) return mirrors.back().parent_path();
  // HOME may be unset or empty; constructing a path from a null pointer is undefined, so both
  // cases fall back to the root.
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? std::filesystem::path(home)
                                          : std::filesystem::path("/");
}

void log_line(const std::string& level, const std::string& message) {
  best_effort(message + " line", [&] { write_system_log(level, "ui_controller", message); });
}

}  // namespace

WindowMirrors UIController::mirrors() const { return window_mirrors(settings()->runtime_root); }

// Mirrors from the environment stay as make_job_request left them; otherwise the window's list
// replaces them, even when it is empty.
JobRequest UIController::job_request() const {
  JobRequest request = make_job_request();
  const WindowMirrors window = mirrors();
  if (!window.from_environment) request.environment.mirrors = window.folders;
  return request;
}

// Returns false once the failure has been logged and shown, so callers stop before logging a
// change or emitting mirrors_changed.
bool UIController::remember_mirrors(const std::vector<std::filesystem::path>& folders) {
  try {
    write_stored_mirrors(settings()->runtime_root, folders);
    return true;
  } catch (const std::exception& failure) {
    log_line("ERROR", std::string("MIRRORS_NOT_SAVED reason=") + failure.what());
    messagebox.show_error(sorvane::tr("ui.mirrors_not_saved_title"),
                          sorvane::tr("ui.mirrors_not_saved", {{"cause", failure.what()}}));
    return false;
  }
}

void UIController::on_add_mirror() {
  if (is_running) return;
  WindowMirrors window = mirrors();
  // A list set by the environment cannot be edited here, so the chooser is not even opened.
  if (window.from_environment) return;
  const std::optional<std::filesystem::path> chosen =
      chooser_->choose_folder(sorvane::tr("ui.mirror_choose_title"), chooser_start(window.folders));
  if (!chosen) return;
  // The search below compares paths as text, so dot segments are resolved first: /mnt/a/../b
  // becomes /mnt/b. This is purely lexical and does not follow symbolic links.
  const std::filesystem::path folder = std::filesystem::absolute(*chosen).lexically_normal();
  if (std::find(window.folders.begin(), window.folders.end(), folder) != window.folders.end()) {
    return;
  }
  // Only the local copy changes, so a failed save just drops it. Appending also makes this folder
  // the next chooser's starting point.
  window.folders.push_back(folder);
  if (!remember_mirrors(window.folders)) return;
  log_line("INFO", "MIRROR_ADDED folder=" + folder.string());
  emit mirrors_changed();
}

void UIController::on_remove_mirror(const std::filesystem::path& folder) {
  if (is_running) return;
  WindowMirrors window = mirrors();
  if (window.from_environment) return;
  // std::remove only shifts the kept entries forward, in order: taking B from A, B, C leaves A, C
  // and one leftover slot, which erase then cuts off. If nothing matched it returns end, and the
  // stored list is not rewritten.
  const auto gone = std::remove(window.folders.begin(), window.folders.end(), folder);
  if (gone == window.folders.end()) return;
  window.folders.erase(gone, window.folders.end());
  if (!remember_mirrors(window.folders)) return;
  log_line("INFO", "MIRROR_REMOVED folder=" + folder.string());
  emit mirrors_changed();
}

}  // namespace sorvane
