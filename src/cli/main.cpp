/*
 * Hands the command line to run_launcher and returns its exit status.
 */
#include "cli/launcher.hpp"

int main(int argc, char** argv) { return sorvane::cli::run_launcher(argc, argv); }
