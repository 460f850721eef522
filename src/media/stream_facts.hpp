#pragma once

#include "media/ffmpeg_handles.hpp"
#include "media/media_facts.hpp"

// The facts of one stream of an opened file, as its headers state them.
namespace sorvane::media::detail {

VideoFacts video_facts(const AVFormatContext& format, const AVStream& stream);
AudioFacts audio_facts(const AVFormatContext& format, const AVStream& stream);
ImageFacts image_facts(const AVStream& stream);

}  // namespace sorvane::media::detail
