#pragma once

#include <functional>
#include <string_view>

namespace sorvane {

// The window's one policy for actions whose failure must neither end the program
// nor unwind through the event loop: the failure ends the action, and one line
// on stderr names what failed and why ("sorvane: preview failed: ..."). Returns
// whether the action completed.
bool best_effort(std::string_view what, const std::function<void()>& action) noexcept;

}  // namespace sorvane
