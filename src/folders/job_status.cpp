/*
 * Maps each job status to the fixed word that reports it.
 */
#include "folders/job_status.hpp"

namespace sorvane {

std::string_view status_word(JobStatus status) {
  switch (status) {
    case JobStatus::ok:
      return "OK";
    case JobStatus::cancelled:
      return "CANCELLED";
    case JobStatus::nofiles:
      return "NOFILES";
    case JobStatus::ingest_folders_blocked:
      return "INGEST_FOLDERS_BLOCKED";
  }
  // Reached only by a value that is none of the enumerators.
  return "UNKNOWN";
}

}  // namespace sorvane
