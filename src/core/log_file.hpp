#pragma once

#include <filesystem>
#include <string_view>

namespace sorvane {

// Appends one line and its LF to a file with a single write(2) on an O_APPEND
// descriptor, so concurrent writers never mix within a line. Control characters
// inside the line are written as "\xNN", so one call always yields one line.
// Throws std::system_error (with the path in its message) on failure.
void append_log_line(const std::filesystem::path& file, std::string_view line);

}  // namespace sorvane
