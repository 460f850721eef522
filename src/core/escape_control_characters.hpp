#pragma once

#include <string>
#include <string_view>

namespace sorvane {

// The text with every control character (below 0x20, and DEL) written as "\xNN"
// in lower-case hex, so that it stays on one line whatever it carries. Every log
// line goes through it (append_log_line); so do error descriptions.
std::string escape_control_characters(std::string_view text);

}  // namespace sorvane
