/*
 * Passes a job's log lines to the core logger with the file names and runtime root its JobContext
 * holds, so callers supply only the text and, where it varies, level and module.
 */
#include "folders/job_context.hpp"

#include "core/logger.hpp"

namespace sorvane::detail {

void to_job_log(const JobContext& job, std::string_view level, std::string_view module,
                std::string_view message) {
  job_log(job.job_filename, level, module, message, job.runtime_root);
}

void to_both_logs(const JobContext& job, std::string_view message) {
  sorvane::log("INFO", JOB_MODULE, message, job.runtime_root);
  to_job_log(job, "INFO", JOB_MODULE, message);
}

void to_error_log(const JobContext& job, std::string_view module, std::string_view line,
                  std::string_view batch_hash) {
  // line goes in unescaped, so callers encode outside text first, as write_job_history does with
  // percent_log_text.
  error_log(
      job.error_filename, "ERROR", module,
      std::string(line) + " exec_id=" + job.exec_id + " batch_hash=" + std::string(batch_hash),
      job.runtime_root);
}

}  // namespace sorvane::detail
