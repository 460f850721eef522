#pragma once

#include <exception>
#include <string>

namespace sorvane {

class MessageBox;

inline constexpr const char* STARTUP_FAILED_TITLE = "Sorvane - start-up failed";

// The text shown when the program cannot start: what failed, with its path and reason.
std::string startup_failure_message(const std::exception_ptr& failure);

// Shows the failure in an error box and prints it on stderr; returns the exit status.
int report_startup_failure(MessageBox& messagebox, const std::exception_ptr& failure);

}  // namespace sorvane
