/*
 * Replaces a text as a whole as soon as one byte is not ASCII.
 */
#include "folders/safe_log_text.hpp"

#include "core/unicode_text.hpp"

namespace sorvane::detail {

std::string safe_log_text(std::string_view value) {
  if (is_ascii(value)) return std::string(value);
  return std::string(NON_ASCII_TEXT_PLACEHOLDER);
}

}  // namespace sorvane::detail
