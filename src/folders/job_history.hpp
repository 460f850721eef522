#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "folders/checked_filing.hpp"
#include "folders/job_context.hpp"

namespace sorvane::detail {

// The history generation a job added to its project folder, or why it could not.
struct HistoryOutcome {
  std::optional<std::string> manifest;
  std::optional<std::string> error;
};

// Adds the job's generation to the project folder's history and logs it. A
// history that cannot be written fails no file: an ERROR line in the system log
// and the batch error log says why, and the outcome carries it.
HistoryOutcome write_job_history(const JobContext& job, CheckedFiling& checked,
                                 const std::filesystem::path& project_root,
                                 std::string_view batch_hash);

}  // namespace sorvane::detail
