/*
 * Picks a path for the media reader by testing candidates in order and starts nothing; a path
 * named in the environment is returned untested.
 */
#include "media_reader/media_reader_location.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace sorvane::media_reader {

namespace fs = std::filesystem;

fs::path find_media_reader() {
  if (const char* named = std::getenv("KELM_MEDIA_READER"); named != nullptr && *named != '\0') {
    return named;
  }
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  // When the link cannot be read the folder is empty, and both candidates become relative to the
  // working directory.
  const fs::path folder = error ? fs::path() : executable.parent_path();
  const fs::path beside = folder / MEDIA_READER_NAME;
  const fs::path installed =
      (folder / SORVANE_INSTALLED_HELPER_DIR / MEDIA_READER_NAME).lexically_normal();
  for (const fs::path& candidate : {beside, installed}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return beside;
}

}  // namespace sorvane::media_reader
