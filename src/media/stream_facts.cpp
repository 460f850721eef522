#include "media/stream_facts.hpp"

extern "C" {
#include <libavutil/dict.h>
}

#include <string_view>

namespace sorvane::media::detail {

namespace {

// The container's duration (what a probe of the whole file states), else the
// stream's own.
double duration_seconds(const AVFormatContext& format, const AVStream& stream) {
  if (format.duration != AV_NOPTS_VALUE && format.duration > 0) {
    return static_cast<double>(format.duration) / AV_TIME_BASE;
  }
  if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
    return static_cast<double>(stream.duration) * av_q2d(stream.time_base);
  }
  return 0;
}

std::string tag(const AVDictionary* tags, const char* key) {
  const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0);
  return entry != nullptr && entry->value != nullptr ? entry->value : "";
}

// A start timecode is stated on the video stream, on a timecode track of its own
// (QuickTime's tmcd) or on the container.
std::string start_timecode(const AVFormatContext& format, const AVStream& video) {
  if (std::string found = tag(video.metadata, "timecode"); !found.empty()) return found;
  for (unsigned index = 0; index < format.nb_streams; ++index) {
    if (std::string found = tag(format.streams[index]->metadata, "timecode"); !found.empty()) {
      return found;
    }
  }
  return tag(format.metadata, "timecode");
}

}  // namespace

VideoFacts video_facts(const AVFormatContext& format, const AVStream& stream) {
  VideoFacts facts;
  facts.duration_seconds = duration_seconds(format, stream);
  facts.width = stream.codecpar->width;
  facts.height = stream.codecpar->height;
  AVRational rate = stream.avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream.r_frame_rate;
  if (rate.num > 0 && rate.den > 0) {
    facts.frame_rate_num = rate.num;
    facts.frame_rate_den = rate.den;
  }
  facts.codec = avcodec_get_name(stream.codecpar->codec_id);
  if (const char* profile =
          avcodec_profile_name(stream.codecpar->codec_id, stream.codecpar->profile)) {
    facts.profile = profile;
  }
  facts.timecode = start_timecode(format, stream);
  return facts;
}

AudioFacts audio_facts(const AVFormatContext& format, const AVStream& stream) {
  AudioFacts facts;
  facts.duration_seconds = duration_seconds(format, stream);
  facts.sample_rate = stream.codecpar->sample_rate;
  facts.channels = stream.codecpar->ch_layout.nb_channels;
  // PCM states its depth by its codec; lossless codecs (FLAC, ALAC) by the raw
  // sample size; lossy ones have none.
  facts.bit_depth = av_get_bits_per_sample(stream.codecpar->codec_id);
  if (facts.bit_depth == 0) facts.bit_depth = stream.codecpar->bits_per_raw_sample;
  return facts;
}

ImageFacts image_facts(const AVStream& stream) {
  return {stream.codecpar->width, stream.codecpar->height};
}

}  // namespace sorvane::media::detail
