#pragma once

#include <string_view>

namespace sorvane {

inline constexpr std::string_view APP_VERSION_LABEL = "v0-lite";

}  // namespace sorvane
