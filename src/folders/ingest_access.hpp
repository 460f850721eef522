#pragma once

#include "folders/job_settings.hpp"

namespace sorvane::detail {

// Filing moves every file out of 00_INGEST, which takes writing its folder. A
// folder that cannot be written (a read-only mount, a write-protected card, no
// permission) is refused before the first copy: "JOB_REFUSED
// reason=ingest_read_only err=<word>" in the system log, then JobRefused with
// IngestReadOnly.
void require_writable_ingest(const JobPaths& paths);

}  // namespace sorvane::detail
