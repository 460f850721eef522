#pragma once

#include <optional>
#include <string>

namespace sorvane::cli {

// Start-up: builds the first settings record (which creates the runtime tree) and
// gives the job module its handle. Returns nothing on success, otherwise a one-line
// message naming the path and the reason.
std::optional<std::string> start_runtime();

}  // namespace sorvane::cli
