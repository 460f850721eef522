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
// preview). lowres: decode at 1/2^lowres of the size, where the decoder can.
Frame thumbnail_of_image(std::string_view encoded, AVCodecID codec, int width, int lowres = 0);

// The thumbnail picture of a JPEG held in memory, decoded at the smallest size of
// 1/8, 1/4, 1/2 or whole that is still width pixels wide.
Frame thumbnail_of_jpeg(std::string_view encoded, int width);

// That size as FFmpeg's lowres (0 to 3) for a picture image_width wide.
int reduced_decode_level(int image_width, int width);

}  // namespace sorvane::media::detail
