#pragma once

#include <filesystem>
#include <string>

#include "mhl/recorded_files.hpp"
#include "mhl/verify.hpp"

// What both front ends say about a check of a project folder against its history.
namespace sorvane {

// The launcher's report, one line per finding: "FAILED path expected=... found=...",
// "MISSING path", "NEW path", "FOLDER path content changed" ("." for the project
// folder), then the generation written and the result.
std::string verify_summary(const std::filesystem::path& project, const mhl::VerifyReport& report);

// How far a stopped check got, as the launcher says it:
// "verify: stopped after 12 of 40 files (1,2 GB of 8,0 GB); nothing was added to the history"
std::string verify_stopped_line(const mhl::VerifyReport& report);

struct CheckBoxText {
  bool warning = false;  // anything but every file matching
  std::string title;
  std::string message;
};

// The window's box after a check, in the interface's language: every file
// matches, or the counts of changed, missing and new files with the first names
// of each and what to do; the history's own problems in plain words; whether the
// result was added to the history; the folder checked. A stopped check says how
// far it got. history is the one the check read.
CheckBoxText check_box_text(const std::filesystem::path& folder, const mhl::HistoryCheck& history,
                            const mhl::VerifyReport& report);

// The end of a check in one line, for a desktop notification: "Todos os arquivos
// conferem", the counts of changed, missing and new files, a damaged history, or
// how far a stopped check got.
std::string check_notice_line(const mhl::VerifyReport& report);

// The start of a check, for the system log: "VERIFY_START folder=/path" (a byte
// that is not ASCII as %XX).
std::string check_start_log_line(const std::filesystem::path& folder);

// The result in one line, for the system log: "VERIFY_END exit=11 verified=3
// failed=1 missing=0 new=0 generation=written" ("stopped" when it was).
std::string check_log_line(const mhl::VerifyReport& report);

}  // namespace sorvane
