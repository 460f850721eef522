#pragma once

#include <string>
#include <string_view>

#include "core/messages.hpp"

namespace sorvane {

struct ErrorDefinition {
  std::string ui_title_key;
  std::string ui_message_key;
  std::string log_message_template;
};

// The entry for a code, or an empty entry for an unknown code.
ErrorDefinition get_error_definition(std::string_view code);

// An empty lang means DEFAULT_LANGUAGE. Unknown codes give the code itself.
std::string get_error_ui_title(std::string_view code, std::string_view lang = {});
// "CODE - title", the heading of the box (or terminal lines) that refuses a run.
std::string get_error_box_title(std::string_view code, std::string_view lang = {});
std::string get_error_ui_message(std::string_view code, const NamedValues& values = {},
                                 std::string_view lang = {});
// What a file's failure means and what to do, in plain words, for the err word of
// its FAIL line ("no_space_on_device"); a general sentence for other words.
std::string get_failure_advice(std::string_view err_word, std::string_view lang = {});

std::string get_error_log_message(std::string_view code, const NamedValues& values = {});

}  // namespace sorvane
