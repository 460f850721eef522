#pragma once

namespace sorvane {

// Builds the window and its controller, runs the event loop until the window is
// closed, and returns the exit status (0). Start-up failures are shown in a box,
// printed on stderr, and give a non-zero status.
int run_ui(int argc, char** argv);

}  // namespace sorvane
