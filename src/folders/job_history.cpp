/*
 * Has the job's checked filing write its history generation and turns a failure of that step into
 * a returned outcome instead of an exception. The outcome holds either the manifest path or the
 * failure's text, not both.
 */
#include "folders/job_history.hpp"

#include <exception>

#include "core/failure_kind.hpp"
#include "core/logger.hpp"
#include "folders/percent_log_text.hpp"

namespace sorvane::detail {
namespace {

// Rethrows the stored exception to reach its what() text; failure must not be null.
std::string reason_of(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

HistoryOutcome write_job_history(const JobContext& job, CheckedFiling& checked,
                                 const std::filesystem::path& project_root,
                                 std::string_view batch_hash) {
  HistoryOutcome outcome;
  try {
    outcome.manifest = checked.write(project_root).path.string();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    outcome.error = reason_of(failure);
    const std::string line = "MHL_GENERATION_FAILED err=" + failure_kind(failure) +
                             " reason=" + percent_log_text(*outcome.error);
    sorvane::log("ERROR", JOB_MODULE, line, job.runtime_root);
    to_error_log(job, JOB_MODULE, line, batch_hash);
    return outcome;
  }
  // Logged outside the try, so an exception from this call is not mistaken for a failed history.
  sorvane::log("INFO", JOB_MODULE, "MHL_GENERATION path=" + percent_log_text(*outcome.manifest),
               job.runtime_root);
  return outcome;
}

}  // namespace sorvane::detail
