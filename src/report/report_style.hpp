#pragma once

#include <string_view>

namespace sorvane::report {

// The report's whole stylesheet: screen, phone (narrow screens stack each file's
// row) and print (no shadows, rows never split across pages).
extern const std::string_view REPORT_STYLE;

}  // namespace sorvane::report
