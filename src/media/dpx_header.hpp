#pragma once

#include <filesystem>

#include "media/media_facts.hpp"

namespace sorvane::media::detail {

// The facts of a DPX frame as its header states them, without decoding it: the
// width and height, and the codec "dpx". A single frame states no duration (0,
// as FFmpeg reads it) and no frame rate of its own (none). Throws MediaError
// when the file cannot be read or is no DPX frame of a sane size.
VideoFacts dpx_header_facts(const std::filesystem::path& file);

}  // namespace sorvane::media::detail
