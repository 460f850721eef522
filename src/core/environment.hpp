#pragma once

#include <optional>
#include <string>

namespace sorvane {

// The process environment, read and written under one lock. The window rewrites the
// tag variables on the UI thread while a job's worker thread rebuilds settings from
// them; getenv/setenv are not safe against each other without it.
std::optional<std::string> get_environment(const char* name);

// Throws std::system_error when the variable cannot be set.
void set_environment(const char* name, const std::string& value);

}  // namespace sorvane
