/*
 * Builds the refusal exception: what() is fixed text, the reason sits in refusal.
 */
#include "folders/job_outcome.hpp"

namespace sorvane::detail {

JobRefused::JobRefused(JobRefusal why)
    : std::runtime_error("the job was refused before it touched anything"),
      refusal(std::move(why)) {}

}  // namespace sorvane::detail
