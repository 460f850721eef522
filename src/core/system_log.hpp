#pragma once

#include <filesystem>
#include <string_view>

// The system log, 90_LOGS/system/system.log. Both log writers append to it, the
// core writer from the job's thread and the front end's from the window's, and
// every line of it goes through append_system_log_line: one write of the whole
// line and its LF, under the one lock of append_log_line, so lines of the two
// threads may follow each other in any order but never mix.
namespace sorvane {

std::filesystem::path system_log_path(const std::filesystem::path& runtime_root);

// Appends a line that its writer has already encoded by its own rule; folders
// and failures as append_in_log_tree. runtime_root must not be empty.
void append_system_log_line(const std::filesystem::path& runtime_root, std::string_view line);

}  // namespace sorvane
