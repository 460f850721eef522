#pragma once

#include <string_view>

namespace sorvane {

// The program's version, as the window, the launcher and the history's
// generations name it.
inline constexpr std::string_view APP_VERSION_LABEL = "v0-lite";

}  // namespace sorvane
