/*
 * Nests two text helpers; swapping them would also trim blanks exposed by the dropping.
 */
#include "front/trimmed_ascii_line.hpp"

#include "core/unicode_text.hpp"

namespace sorvane {

std::string trimmed_ascii_line(std::string_view line) {
  return drop_non_ascii(trim_trailing_white_space(line));
}

}  // namespace sorvane
