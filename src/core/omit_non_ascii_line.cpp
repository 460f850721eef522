/*
 * Picks between a line and its placeholder by is_ascii, copying neither.
 */
#include "core/omit_non_ascii_line.hpp"

#include "core/unicode_text.hpp"

namespace sorvane {

std::string_view omit_non_ascii_line(std::string_view line) {
  return is_ascii(line) ? line : NON_ASCII_LOG_PLACEHOLDER;
}

}  // namespace sorvane
