#pragma once

#include <filesystem>

namespace sorvane::media::detail {

// How many of file's first bytes the demuxers may look at to tell its format; 0
// leaves FFmpeg's own limit (1 MiB).
//
// A QuickTime or MP4 file names its container in its first box, which FFmpeg
// knows from the first 2 KiB; a file named as one is looked at for 64 KiB at
// most (a clip of another container misnamed .mov is still told). Random bytes
// under such a name otherwise keep every demuxer's probe busy up to 1 MiB before
// the reading fails, far longer than the report can spend on a file.
unsigned format_probe_bytes(const std::filesystem::path& file);

}  // namespace sorvane::media::detail
