/*
 * Prefixes the description with "exception=" and hands it to write_error_report, whose exceptions
 * pass through.
 */
#include "front/run_failure.hpp"

#include <string>

#include "front/front_log.hpp"

namespace sorvane {

void write_run_failure_report(std::string_view description) {
  write_error_report(RUN_FAILED_CODE, "ui_controller", "exception=" + std::string(description));
}

}  // namespace sorvane
