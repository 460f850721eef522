#pragma once

#include <filesystem>
#include <string_view>

// The front end's log writer. The runtime root comes from the current settings
// record. Creating 90_LOGS and 90_LOGS/system may throw; every later failure is
// swallowed. Trailing white space is trimmed, then non-ASCII characters dropped.
namespace sorvane {

void write_system_log(std::string_view level, std::string_view module_name,
                      std::string_view message);
void write_error_report(std::string_view code, std::string_view module_name,
                        std::string_view message);

std::filesystem::path runtime_root();        // creates nothing
std::filesystem::path logs_root();           // 90_LOGS, created with parents
std::filesystem::path system_log_file();     // 90_LOGS/system/system.log, folders created
std::filesystem::path errors_log_dir();      // 90_LOGS/system, created
std::filesystem::path runtime_system_dir();  // system, created with parents

}  // namespace sorvane
