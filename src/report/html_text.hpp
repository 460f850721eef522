#pragma once

#include <string>
#include <string_view>

namespace sorvane::report {

// text with &, <, >, " and ' written as HTML references; the other bytes as they are.
std::string html_escape(std::string_view text);

// "data:<media_type>;base64,..." holding bytes.
std::string data_uri(std::string_view media_type, std::string_view bytes);

}  // namespace sorvane::report
