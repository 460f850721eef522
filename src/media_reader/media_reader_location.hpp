#pragma once

#include <filesystem>

namespace sorvane::media_reader {

inline constexpr const char* MEDIA_READER_NAME = "sorvane-media-reader";

// Where the media reader program is: the one KELM_MEDIA_READER names when set;
// else beside the running executable (the build tree, the portable layout); else
// where the package installs it, relative to the executable's folder
// (../libexec/sorvane from bin/). When neither holds it, the one beside: starting
// it then fails with a reason that names it. Reads the environment: call it on the
// thread that starts a job.
std::filesystem::path find_media_reader();

}  // namespace sorvane::media_reader
