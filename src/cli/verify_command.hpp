#pragma once

#include <string>

#include <nlohmann/json.hpp>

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

// The report as one JSON object; paths as the history writes them (always UTF-8).
nlohmann::json verify_json(const std::filesystem::path& project, const mhl::VerifyReport& report);

}  // namespace sorvane::cli
