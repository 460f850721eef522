#pragma once

namespace sorvane::cli {

// The whole technical launcher: parses the arguments, starts the runtime, runs one
// job (or a dry run), prints the outcome and returns the exit status.
int run_launcher(int argc, const char* const* argv);

}  // namespace sorvane::cli
