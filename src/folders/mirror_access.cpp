/*
 * Checks the mirror folders of a batch before filing and refuses the job at the first unusable
 * one. require_usable_mirrors takes them in the order given, comparing resolved paths to find
 * overlaps and adding up the room needed per file system. Each failed check goes through refuse,
 * which logs the cause and throws, so returning normally means that every mirror passed.
 */
#include "folders/mirror_access.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "core/failure_kind.hpp"
#include "core/logger.hpp"
#include "folders/batch_room.hpp"
#include "folders/job_context.hpp"
#include "folders/job_outcome.hpp"
#include "folders/safe_log_text.hpp"

namespace sorvane::detail {
namespace {

namespace fs = std::filesystem;

std::string_view problem_word(MirrorProblem problem) {
  switch (problem) {
    case MirrorProblem::missing:
      return "mirror_missing";
    case MirrorProblem::not_a_folder:
      return "mirror_not_a_folder";
    case MirrorProblem::not_writable:
      return "mirror_not_writable";
    case MirrorProblem::not_enough_room:
      return "mirror_not_enough_room";
    case MirrorProblem::same_drive:
      return "mirror_inside_destination";
  }
  return "mirror_refused";
}

// Logs first, then throws, so the reason is in the system log by the time the exception is caught.
// The line is finished before refused is moved from.
[[noreturn]] void refuse(const JobPaths& paths, MirrorRefused refused) {
  std::string line = "JOB_REFUSED reason=" + std::string(problem_word(refused.problem)) +
                     " mirror=" + safe_log_text(refused.mirror.native());
  if (refused.error != 0) {
    line += " err=" + failure_kind(std::make_exception_ptr(
                          std::system_error(refused.error, std::generic_category())));
  }
  if (refused.problem == MirrorProblem::not_enough_room) {
    line += " needed_bytes=" + std::to_string(refused.room.needed) +
            " free_bytes=" + std::to_string(refused.room.free);
  }
  log("WARNING", JOB_MODULE, line, paths.runtime_root);
  throw JobRefused(std::move(refused));
}

// Compares whole path components, so /data/run2 is not inside /data/run, though a plain text
// prefix would say so. A folder counts as inside itself.
bool lies_inside(const fs::path& inner, const fs::path& outer) {
  const auto [end, at] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return end == outer.end();
}

// Follows symbolic links, so two spellings of one folder compare equal. When that fails, the path
// is only tidied as text.
fs::path resolved(const fs::path& folder) {
  std::error_code ignored;
  const fs::path real = fs::weakly_canonical(folder, ignored);
  return real.empty() ? folder.lexically_normal() : real;
}

}  // namespace

void require_usable_mirrors(const MirrorNeeds& needs) {
  const JobPaths& paths = needs.paths;
  const fs::path runtime = resolved(paths.runtime_root);
  std::vector<fs::path> seen;
  // What every destination on one file system needs there, the project folder's
  // share first.
  std::map<dev_t, std::uint64_t> needed_on;
  struct stat processed {};
  if (::stat(paths.processed_dir.c_str(), &processed) == 0) {
    needed_on[processed.st_dev] =
        measure_batch_room(needs.files, needs.sizes, paths.ingest_dir, paths.processed_dir).needed;
  }
  for (const fs::path& mirror : needs.mirrors) {
    struct stat status {};
    if (::stat(mirror.c_str(), &status) != 0) {
      refuse(paths, {mirror, MirrorProblem::missing, errno, {}});
    }
    if (!S_ISDIR(status.st_mode)) refuse(paths, {mirror, MirrorProblem::not_a_folder, 0, {}});
    const fs::path real = resolved(mirror);
    // This stands before the write and room checks, so a mirror named twice is reported as such
    // and not counted twice.
    if (lies_inside(real, runtime) || std::ranges::find(seen, real) != seen.end()) {
      refuse(paths, {mirror, MirrorProblem::same_drive, 0, {}});
    }
    seen.push_back(real);
    // As the effective user: root passes permission bits, not a read-only drive.
    if (::faccessat(AT_FDCWD, mirror.c_str(), W_OK, AT_EACCESS) != 0) {
      refuse(paths, {mirror, MirrorProblem::not_writable, errno, {}});
    }
    BatchRoom room = measure_mirror_room(needs.sizes, needs.files.size(), mirror);
    // Adds what earlier destinations need on this drive; a drive not met before starts at 0. With
    // 40 GB for the project folder and 30 GB for each of two mirrors there, the first is checked
    // against 70 GB and the second against 100 GB, so 90 GB free refuses the second.
    room.needed += needed_on[status.st_dev];
    needed_on[status.st_dev] = room.needed;
    if (!room.fits()) refuse(paths, {mirror, MirrorProblem::not_enough_room, 0, room});
  }
}

}  // namespace sorvane::detail
