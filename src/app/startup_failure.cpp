#include "app/startup_failure.hpp"

#include <iostream>

#include "app/message_box.hpp"
#include "core/failure_kind.hpp"

namespace sorvane {

std::string startup_failure_message(const std::exception_ptr& failure) {
  return "Sorvane could not start.\n\n" + describe_failure(failure);
}

int report_startup_failure(MessageBox& messagebox, const std::exception_ptr& failure) {
  const std::string message = startup_failure_message(failure);
  std::cerr << STARTUP_FAILED_TITLE << ": " << message << '\n';
  try {
    messagebox.show_error(STARTUP_FAILED_TITLE, message);
  } catch (...) {
  }
  return 1;
}

}  // namespace sorvane
