#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mhl/verify.hpp"

namespace sorvane::cli {

// --verify PROJECT_FOLDER [--json]: checks the folder against its ascmhl history
// (see mhl::run_verification), prints what it found on stdout (front/verify_text),
// draws a progress line on stderr when that is a terminal, and returns the
// verification's exit status, or exit_usage when the path is not a folder; a
// result that cannot be written to stdout turns "all match" into
// exit_output_failed. SIGINT or SIGTERM stops it between reads: it then says on
// stderr how far it got, adds nothing to the history and returns exit_interrupted.
// Needs no runtime tree.
int run_verify_command(const std::string& project_folder, bool json);

// --verify with several folders (a project folder and its mirrors' copies): checks
// each in the order given, printing each one's outcome as run_verify_command
// does, text blocks separated by a blank line and closed by an "all folders:"
// line, or one JSON object {"exit", "folders": [one entry per folder]}. Every
// path must be a folder, else nothing is checked (exit_usage). The exit status is
// the first non-zero status in the order given; a stop ends it at once
// (exit_interrupted), after the folders already checked were printed. One folder
// gives exactly run_verify_command's output.
int run_verify_command(const std::vector<std::string>& project_folders, bool json);

// The report as one JSON object; paths as the history writes them (always UTF-8).
nlohmann::json verify_json(const std::filesystem::path& project, const mhl::VerifyReport& report);

}  // namespace sorvane::cli
