#pragma once

#include <filesystem>
#include <string_view>

// The log folders of a runtime tree, and appending a line to a file in them.
namespace sorvane {

std::filesystem::path system_logs_dir(const std::filesystem::path& runtime_root);  // 90_LOGS/system
std::filesystem::path job_logs_dir(const std::filesystem::path& runtime_root);     // 90_LOGS/jobs

// Appends one line (as it is: the caller has applied its rule) to file, a file
// under runtime_root's 90_LOGS. When the line cannot be appended for want of a
// folder, 90_LOGS/system, 90_LOGS/jobs and the file's folder are created and the
// line appended again. Throws std::system_error (with the path) on failure.
void append_in_log_tree(const std::filesystem::path& runtime_root,
                        const std::filesystem::path& file, std::string_view line);

}  // namespace sorvane
