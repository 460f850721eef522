#pragma once

#include <string_view>

namespace sorvane {

// How a job ended, as its result and the launcher's output say it.
enum class JobStatus {
  ok,                      // "OK": the batch was filed (some files may have failed)
  cancelled,               // "CANCELLED": a stop left files in 00_INGEST
  nofiles,                 // "NOFILES": 00_INGEST is empty
  ingest_folders_blocked,  // "INGEST_FOLDERS_BLOCKED": 00_INGEST holds sub-folders
};

// The status word: "OK", "CANCELLED", "NOFILES" or "INGEST_FOLDERS_BLOCKED".
std::string_view status_word(JobStatus status);

}  // namespace sorvane
