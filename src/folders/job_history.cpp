#include "folders/job_history.hpp"

#include <exception>

#include "core/failure_kind.hpp"
#include "core/logger.hpp"

namespace sorvane::detail {
namespace {

// Log text for a failure's message: ASCII as it is, every other byte as %XX, so a
// path with an accent still says which file.
std::string ascii_reason(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string reason;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      reason += c;
    } else {
      reason += '%';
      reason += HEX[byte >> 4];
      reason += HEX[byte & 0xF];
    }
  }
  return reason;
}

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
                             " reason=" + ascii_reason(*outcome.error);
    sorvane::log("ERROR", JOB_MODULE, line, job.runtime_root);
    to_error_log(job, JOB_MODULE, line, batch_hash);
    return outcome;
  }
  sorvane::log("INFO", JOB_MODULE, "MHL_GENERATION path=" + ascii_reason(*outcome.manifest),
               job.runtime_root);
  return outcome;
}

}  // namespace sorvane::detail
