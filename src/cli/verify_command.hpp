#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "mhl/verify.hpp"

namespace sorvane::cli {

// --verify PROJECT_FOLDER [--json]: checks the folder against its ascmhl history
// (see mhl::run_verification), prints what it found on stdout, draws a progress
// line on stderr when that is a terminal, and returns the verification's exit
// status, or exit_usage when the path is not a folder; a result that cannot be
// written to stdout turns "all match" into exit_output_failed. Needs no runtime tree.
int run_verify_command(const std::string& project_folder, bool json);

// The report as text, one line per finding: "FAILED path expected=... found=...",
// "MISSING path", "NEW path", "FOLDER path content changed" ("." for the project
// folder), then the generation written and the result.
std::string verify_summary(const std::filesystem::path& project, const mhl::VerifyReport& report);

// The report as one JSON object; paths as the history writes them (always UTF-8).
nlohmann::json verify_json(const std::filesystem::path& project, const mhl::VerifyReport& report);

}  // namespace sorvane::cli
