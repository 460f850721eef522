#pragma once

#include <string>
#include <string_view>

namespace sorvane::detail {

// Log text for a path or a failure's reason: ASCII as it is, every other byte as
// %XX (upper-case hex), so a path with an accent still says which file. Control
// characters stay for the log writer, which escapes them in every line; '%'
// itself stays as it is.
std::string percent_log_text(std::string_view text);

}  // namespace sorvane::detail
