/*
 * Tells a run that lost a drive from other failures by rethrowing the stored exception and
 * catching DriveGone, so that only the others count as failures for error.log.
 */
#include "front/run_failure.hpp"

#include <string>

#include "fileops/drive_watch.hpp"
#include "front/front_log.hpp"

namespace sorvane {

void write_run_failure_report(std::string_view description) {
  write_error_report(RUN_FAILED_CODE, "ui_controller", "exception=" + std::string(description));
}

bool is_drive_gone(const std::exception_ptr& failure) {
  // Relies on a DriveGone carrying a message that is not empty.
  return !drive_gone_message(failure).empty();
}

std::string drive_gone_message(const std::exception_ptr& failure) {
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const DriveGone& gone) {
    return gone.what();
  } catch (...) {
    return {};
  }
}

bool writes_run_failure_report(const JobOutcome& outcome) {
  return outcome.failure && !is_drive_gone(outcome.failure);
}

}  // namespace sorvane
