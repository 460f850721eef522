/*
 * Sends a job's lines to the log files its JobContext names; the three writers check the drives
 * first, while the flush at the end does not.
 */
#include "folders/job_context.hpp"

#include "core/log_file.hpp"
#include "core/log_tree.hpp"
#include "core/logger.hpp"
#include "core/system_log.hpp"

namespace sorvane::detail {

void to_job_log(const JobContext& job, std::string_view level, std::string_view module,
                std::string_view message) {
  require_drives(job);
  job_log(job.job_filename, level, module, message, job.runtime_root);
}

void to_both_logs(const JobContext& job, std::string_view message) {
  require_drives(job);
  // If a drive goes after this write, to_job_log's own check throws and the system log holds a
  // line the job log lacks.
  sorvane::log("INFO", JOB_MODULE, message, job.runtime_root);
  to_job_log(job, "INFO", JOB_MODULE, message);
}

void to_error_log(const JobContext& job, std::string_view module, std::string_view line,
                  std::string_view batch_hash) {
  require_drives(job);
  // An empty batch_hash still leaves "batch_hash=" at the end of the line.
  error_log(
      job.error_filename, "ERROR", module,
      std::string(line) + " exec_id=" + job.exec_id + " batch_hash=" + std::string(batch_hash),
      job.runtime_root);
}

void flush_job_logs(const JobContext& job) {
  // A throw here leaves the two later files unflushed.
  flush_log_file(job_log_path(job.runtime_root, job.job_filename));
  flush_log_file(system_logs_dir(job.runtime_root) / job.error_filename);
  flush_log_file(system_log_path(job.runtime_root));
}

}  // namespace sorvane::detail
