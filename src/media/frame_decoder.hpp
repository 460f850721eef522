#pragma once

#include <string_view>

#include "media/ffmpeg_handles.hpp"
#include "media/time_budget.hpp"

namespace sorvane::media::detail {

// The thumbnail picture (see scaled_picture) of a stream of an opened file. For a
// clip (seek_in), a frame early in the clip: decoding starts a tenth in (at most
// two seconds) and passes over near-black frames while the budget lasts, keeping
// the brightest seen. Throws MediaError when no frame decodes.
Frame thumbnail_of_stream(AVFormatContext& format, int stream_index, bool seek_in, int width,
                          const TimeBudget& budget);

// The thumbnail picture of one encoded image held in memory (a camera raw's JPEG
// preview).
Frame thumbnail_of_image(std::string_view encoded, AVCodecID codec, int width);

}  // namespace sorvane::media::detail
