/*
 * Makes run_ui's status the process's exit status, passing no on_shown callback.
 */
#include "app/main_window.hpp"

int main(int argc, char** argv) { return sorvane::run_ui(argc, argv); }
