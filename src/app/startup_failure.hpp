#pragma once

#include <exception>
#include <string>

namespace sorvane {

class MessageBox;

// The title of the box shown when the program cannot start.
std::string startup_failure_title();

// The text of that box, in the window's language: the folder that could not be
// used, the reason in plain words, and that KELM_RUNTIME chooses another folder.
std::string startup_failure_message(const std::exception_ptr& failure);

// Shows the failure in an error box (centred on the screen: the window is not
// shown yet) and prints it on stderr with its technical description; returns the
// exit status.
int report_startup_failure(MessageBox& messagebox, const std::exception_ptr& failure);

}  // namespace sorvane
