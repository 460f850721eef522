#pragma once

#include <string>
#include <string_view>

namespace sorvane {

// The front end writer's rule for a whole line: trailing white space removed
// first, then every byte outside ASCII dropped, the rest kept. So "abc é" keeps
// its blank: "abc ".
std::string trimmed_ascii_line(std::string_view line);

}  // namespace sorvane
