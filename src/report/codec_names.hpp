#pragma once

#include <string>
#include <string_view>

namespace sorvane::report {

// A codec as people call it ("H.264", "MPEG-4 Part 2", "ProRes 422 HQ") from the
// decoder's id ("h264", "mpeg4", "prores") and, for ProRes, its profile ("HQ");
// an id it does not know, as it is.
std::string codec_name(std::string_view id, std::string_view profile = {});

}  // namespace sorvane::report
