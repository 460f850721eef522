#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvane {

// Text that cannot steer a terminal: well-formed UTF-8 is kept, except control
// characters (C0, DEL, C1) and bidirectional controls, which are dropped; a byte
// that is not part of well-formed UTF-8 becomes '?'.
std::string terminal_safe(std::string_view text);

// At most max_chars code points of well-formed UTF-8; a cut text ends in "...".
std::string shorten(std::string_view text, std::size_t max_chars);

}  // namespace sorvane
