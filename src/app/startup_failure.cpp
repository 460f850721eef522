/*
 * Turns a start-up exception into a message that names a folder and a plain reason, reports it and
 * yields exit status 1. failed_folder() rethrows the exception to sort it by type, and
 * plain_reason() words its error code. The report goes to stderr before the box is tried, so it is
 * there even when the box cannot be shown.
 */
#include "app/startup_failure.hpp"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "app/best_effort.hpp"
#include "app/message_box.hpp"
#include "core/environment.hpp"
#include "core/failure_kind.hpp"
#include "core/messages.hpp"

namespace sorvane {

namespace {

struct FailedFolder {
  std::string folder;
  std::string reason;
};

// Comparing with std::errc matches by error condition. EACCES and EPERM both give the permission
// text, while EIO matches no case and is passed on as the system's own message.
std::string plain_reason(const std::error_code& code) {
  if (code == std::errc::not_a_directory || code == std::errc::file_exists) {
    return tr("ui.reason_not_a_directory");
  }
  if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) {
    return tr("ui.reason_permission_denied");
  }
  if (code == std::errc::read_only_file_system) return tr("ui.reason_read_only");
  if (code == std::errc::no_space_on_device) return tr("ui.reason_no_space");
  if (code == std::errc::no_such_file_or_directory) return tr("ui.reason_not_found");
  return tr("ui.reason_other", {{"detail", code.message()}});
}

// Without a path in the failure, the folder is the runtime root the user chose.
std::string chosen_runtime_root() {
  return get_environment("KELM_RUNTIME").value_or("KELM_RUNTIME");
}

// filesystem_error derives from system_error, so its handler must stay first; otherwise the path
// it carries would be lost.
FailedFolder failed_folder(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::filesystem::filesystem_error& error) {
    const std::string path = error.path1().string();
    // A failure with path1 "/data/in" and ENOSPC gives that folder and the no-space text; an empty
    // path1 gives the runtime root instead.
    return {path.empty() ? chosen_runtime_root() : path, plain_reason(error.code())};
  } catch (const std::system_error& error) {
    return {chosen_runtime_root(), plain_reason(error.code())};
  } catch (...) {
    return {chosen_runtime_root(), tr("ui.reason_other", {{"detail", describe_failure(failure)}})};
  }
}

}  // namespace

std::string startup_failure_title() { return tr("ui.startup_failed_title"); }

std::string startup_failure_message(const std::exception_ptr& failure) {
  const FailedFolder failed = failed_folder(failure);
  return tr("ui.startup_failed", {{"folder", failed.folder}, {"reason", failed.reason}});
}

int report_startup_failure(MessageBox& messagebox, const std::exception_ptr& failure) {
  const std::string title = startup_failure_title();
  const std::string message = startup_failure_message(failure);
  std::cerr << title << ": " << message << "\n(" << describe_failure(failure) << ")\n";
  // An exception from the box ends here, so the caller still gets status 1.
  best_effort("start-up failure box", [&] { messagebox.show_error(title, message); });
  return 1;
}

}  // namespace sorvane
