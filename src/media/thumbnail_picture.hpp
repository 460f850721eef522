#pragma once

#include <string>

#include "media/ffmpeg_handles.hpp"

// A decoded frame made into the report's thumbnail: scaled to a given width and
// encoded as JPEG.
namespace sorvane::media::detail {

// The frame scaled to width pixels (height by its display aspect, even), in the
// full-range YUV a JPEG holds.
Frame scaled_picture(const AVFrame& frame, int width);

// The mean of the picture's luma, 0 (black) to 255.
double mean_brightness(const AVFrame& picture);

// The JPEG file of a picture made by scaled_picture.
std::string encode_jpeg(const AVFrame& picture);

}  // namespace sorvane::media::detail
