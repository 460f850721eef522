#pragma once

#include <filesystem>

#include "media/media_facts.hpp"

namespace sorvane::media::detail {

// The camera and size of a camera raw file, and, when thumbnail_width is above
// zero, a JPEG thumbnail of the preview the camera embedded. Throws MediaError
// when LibRaw cannot read the file; a missing preview leaves the thumbnail empty
// and says why in reading.problem.
void read_camera_raw(const std::filesystem::path& file, int thumbnail_width, MediaReading& reading);

}  // namespace sorvane::media::detail
