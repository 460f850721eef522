#pragma once

#include <filesystem>

#include "media/media_facts.hpp"

namespace sorvane::media::detail {

// A JPEG file's size from its frame header and, when asked, its thumbnail: from
// the picture its EXIF block carries when that is wide enough, else decoded at
// the smallest of 1/8, 1/4 or 1/2 of its size (or whole) that is. Reads only the
// markers for the facts, the small picture's bytes for an EXIF thumbnail. False
// when the file does not read as a JPEG (left to the demuxers).
bool read_jpeg_file(const std::filesystem::path& file, int thumbnail_width, MediaReading& reading);

}  // namespace sorvane::media::detail
