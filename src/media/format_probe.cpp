/*
 * Chooses the probe limit from the file's name alone, without opening it: 65536 bytes for a listed
 * extension in either letter case, 0 for other names.
 */
#include "media/format_probe.hpp"

#include <string_view>

#include "media/file_extension.hpp"

namespace sorvane::media::detail {

namespace {

constexpr unsigned BOXED_CONTAINER_PROBE_BYTES = 64 * 1024;
constexpr std::string_view BOXED_CONTAINERS[] = {".mov", ".mp4", ".m4v", ".m4a", ".3gp", ".3g2"};

}  // namespace

unsigned format_probe_bytes(const std::filesystem::path& file) {
  for (const std::string_view extension : BOXED_CONTAINERS) {
    if (has_extension(file, extension)) return BOXED_CONTAINER_PROBE_BYTES;
  }
  return 0;
}

}  // namespace sorvane::media::detail
