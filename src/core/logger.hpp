#pragma once

#include <filesystem>
#include <string_view>

#include "core/omit_non_ascii_line.hpp"

// The core log writer. Every operation takes the runtime root explicitly; a failed
// folder creation, open or write propagates to the caller. A line with any
// non-ASCII character is replaced by "[NON_ASCII_LOG_MESSAGE_OMITTED]"
// (omit_non_ascii_line); lines of the system log go through append_system_log_line.
namespace sorvane {

// An empty runtime_root means "absent": log and system_execution_header then do nothing.
void log(std::string_view level, std::string_view module, std::string_view message,
         const std::filesystem::path& runtime_root);

void system_execution_header(std::string_view execution_name,
                             const std::filesystem::path& runtime_root);

// Where job_log writes: <runtime_root>/90_LOGS/jobs/<job_filename>.
std::filesystem::path job_log_path(const std::filesystem::path& runtime_root,
                                   const std::filesystem::path& job_filename);

void job_log(const std::filesystem::path& job_filename, std::string_view level,
             std::string_view module, std::string_view message,
             const std::filesystem::path& runtime_root);

void error_log(const std::filesystem::path& error_filename, std::string_view level,
               std::string_view module, std::string_view message,
               const std::filesystem::path& runtime_root);

void job_tz_header(const std::filesystem::path& job_filename,
                   const std::filesystem::path& runtime_root,
                   std::string_view module = "folders_module");

}  // namespace sorvane
