#include "folders/ingest_access.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "core/failure_kind.hpp"
#include "core/logger.hpp"
#include "folders/job_context.hpp"
#include "folders/job_outcome.hpp"

namespace sorvane::detail {

void require_writable_ingest(const JobPaths& paths) {
  // Checked as the effective user: root passes permission bits, not a read-only
  // file system.
  if (::faccessat(AT_FDCWD, paths.ingest_dir.c_str(), W_OK, AT_EACCESS) == 0) return;
  const int error = errno;
  const std::string word =
      failure_kind(std::make_exception_ptr(std::system_error(error, std::generic_category())));
  log("WARNING", JOB_MODULE, "JOB_REFUSED reason=ingest_read_only err=" + word, paths.runtime_root);
  throw JobRefused(IngestReadOnly{paths.ingest_dir, error});
}

}  // namespace sorvane::detail
