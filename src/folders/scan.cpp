#include "folders/scan.hpp"

#include <system_error>

#include "core/settings.hpp"
#include "folders/job_settings.hpp"

namespace sorvane {

namespace fs = std::filesystem;

namespace {

// A FUSE driver keeps a file removed while still open under such a name until
// it is closed. A drive pulled before that leaves it behind, holding an
// original already filed: never a delivery, and never filed.
bool is_fuse_leftover(const fs::path& name) { return name.native().starts_with(".fuse_hidden"); }

}  // namespace

ScanResult scan_ingest() {
  reload_settings();
  return scan_ingest_folder(job_settings().paths().ingest_dir);
}

ScanResult scan_ingest_folder(const fs::path& ingest) {
  ScanResult result{false, FileList(ingest), {}};
  if (!fs::exists(ingest)) return result;

  for (const fs::directory_entry& entry : fs::directory_iterator(ingest)) {
    // Entries whose target cannot be examined (a dangling or looping link, a file
    // removed meanwhile by a running job) count as "other kinds" and are left out.
    std::error_code ignored;
    if (entry.is_directory(ignored)) {
      result.folders.push_back(entry.path());
    } else if (entry.is_regular_file(ignored) && !is_fuse_leftover(entry.path().filename())) {
      result.files.push_back(entry.path().filename(), entry.is_symlink(ignored));
    }
  }
  result.blocked = !result.folders.empty();
  if (result.blocked) result.files.clear();
  return result;
}

}  // namespace sorvane
