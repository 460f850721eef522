/*
 * Turns a stream of an opened file, or one encoded image in memory, into a scaled picture. For a
 * stream, packets go to a decoder, drain passes its frames to a PictureChoice, and that keeps the
 * brightest until it is satisfied, the reading ends or the budget is spent. An image in memory is
 * a single packet followed by a flush; a JPEG is first measured from its markers, so that it can
 * be decoded at a reduced size.
 */
#include "media/frame_decoder.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "media/jpeg_layout.hpp"
#include "media/thumbnail_picture.hpp"

namespace sorvane::media::detail {

namespace {

// A clip of 10 seconds is entered at 1 second, one of 60 seconds at 2 instead of 6.
constexpr double SEEK_FRACTION = 0.1;
constexpr double SEEK_AT_MOST_SECONDS = 2.0;
// A picture darker than this (on 0..255) is passed over for a later frame.
constexpr double DARK_BELOW = 32.0;
// Bounds the work on a clip that stays dark: the brightest of these frames is then taken.
constexpr int FRAMES_TRIED_AT_MOST = 48;

// The parameters are copied before the decoder is opened, because they carry the setup data many
// codecs need to start.
CodecContext open_decoder(const AVCodecParameters& parameters) {
  CodecContext decoder = new_codec_context(avcodec_find_decoder(parameters.codec_id));
  check(avcodec_parameters_to_context(decoder.get(), &parameters), "cannot set up the decoder");
  decoder->thread_count = 1;
  check(avcodec_open2(decoder.get(), nullptr, nullptr), "cannot start the decoder");
  return decoder;
}

// Moves only the demuxer's place, so it must run before the first packet is sent: the decoder is
// not flushed here.
void seek_early(AVFormatContext& format, const AVStream& stream) {
  if (format.duration == AV_NOPTS_VALUE || format.duration <= 0) return;
  const double seconds = std::min(
      SEEK_AT_MOST_SECONDS, SEEK_FRACTION * static_cast<double>(format.duration) / AV_TIME_BASE);
  // Seconds become ticks of the stream: 2 seconds at a time base of 1/90000 are 180000. The start
  // is added because a stream's timestamps need not begin at 0, and the backward flag asks for a
  // keyframe at or before the target, where decoding can begin.
  const auto target = static_cast<std::int64_t>(seconds / av_q2d(stream.time_base));
  const std::int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
  // A clip that cannot seek is decoded from its start.
  if (av_seek_frame(&format, stream.index, start + target, AVSEEK_FLAG_BACKWARD) < 0) {
    av_seek_frame(&format, stream.index, start, AVSEEK_FLAG_BACKWARD);
  }
}

// Keeps the brightest picture of the frames it is shown; done once one is bright
// enough or enough were tried.
class PictureChoice {
 public:
  explicit PictureChoice(int width) : width_(width) {}

  // Brightness is measured on the scaled picture. The first one is kept however dark it is, and a
  // tie keeps the earlier.
  void consider(const AVFrame& frame) {
    Frame picture = scaled_picture(frame, width_);
    const double brightness = mean_brightness(*picture);
    ++tried_;
    if (!best_ || brightness > best_brightness_) {
      best_ = std::move(picture);
      best_brightness_ = brightness;
    }
  }
  // Frames of brightness 5, 20 and 40 end the search at the third; a clip that stays at 10 ends it
  // at the 48th.
  bool done() const {
    return (best_ && best_brightness_ >= DARK_BELOW) || tried_ >= FRAMES_TRIED_AT_MOST;
  }
  // Moves the picture out, so a second call would throw.
  Frame take(std::string_view why_none) {
    if (!best_) throw MediaError(std::string(why_none));
    return std::move(best_);
  }

 private:
  int width_;
  int tried_ = 0;
  Frame best_;
  double best_brightness_ = 0;
};

// Hands every frame the decoder has ready to choice; false once choice is done.
bool drain(AVCodecContext& decoder, AVFrame& frame, PictureChoice& choice) {
  while (!choice.done()) {
    const int got = avcodec_receive_frame(&decoder, &frame);
    // The decoder wants another packet, or is empty after the flush; the choice is still open, so
    // the caller reads on.
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) return true;  // a damaged frame: the next packets may decode
    choice.consider(frame);
    av_frame_unref(&frame);
  }
  return false;
}

}  // namespace

Frame thumbnail_of_stream(AVFormatContext& format, int stream_index, bool seek_in, int width,
                          const TimeBudget& budget) {
  const AVStream& stream = *format.streams[stream_index];
  CodecContext decoder = open_decoder(*stream.codecpar);
  if (seek_in) seek_early(format, stream);
  Packet packet = new_packet();
  Frame frame = new_frame();
  PictureChoice choice(width);
  bool more = true;
  while (more && !budget.spent()) {
    const int read = av_read_frame(&format, packet.get());
    if (read < 0) {
      // Any failed read ends up here, the end of the file as well as a spent budget. The null
      // packet makes the decoder give out frames it held back for reordering.
      avcodec_send_packet(decoder.get(), nullptr);  // the frames still held
      drain(*decoder, *frame, choice);
      break;
    }
    if (packet->stream_index == stream_index) {
      // A damaged packet is passed over; the frames of the next ones may decode.
      if (avcodec_send_packet(decoder.get(), packet.get()) >= 0) {
        more = drain(*decoder, *frame, choice);
      }
    }
    av_packet_unref(packet.get());
  }
  // A picture found before the budget ran out is still returned; the reason is used only when
  // there is none.
  return choice.take(budget.spent() ? "time budget spent before a frame decoded"
                                    : "no frame decodes");
}

Frame thumbnail_of_image(std::string_view encoded, AVCodecID codec, int width, int lowres) {
  const AVCodec* found = avcodec_find_decoder(codec);
  CodecContext decoder = new_codec_context(found);
  decoder->thread_count = 1;
  // This must stay below new_codec_context, which throws when found is null. A decoder that cannot
  // reduce has a max_lowres of 0 and decodes at whole size.
  decoder->lowres = std::min(lowres, static_cast<int>(found->max_lowres));
  check(avcodec_open2(decoder.get(), nullptr, nullptr), "cannot start the decoder");
  Packet packet = new_packet();
  // The bytes are copied because decoders may read a little past the end of their input;
  // av_new_packet adds the zeroed padding for that.
  check(av_new_packet(packet.get(), static_cast<int>(encoded.size())), "cannot hold the preview");
  std::memcpy(packet->data, encoded.data(), encoded.size());
  check(avcodec_send_packet(decoder.get(), packet.get()), "cannot decode the preview");
  // The flush lets a decoder that delays its output give the frame to the single receive below.
  avcodec_send_packet(decoder.get(), nullptr);
  Frame frame = new_frame();
  check(avcodec_receive_frame(decoder.get(), frame.get()), "cannot decode the preview");
  return scaled_picture(*frame, width);
}

// Each step tries the next halving, rounded up, and stops before the picture gets narrower than
// width. For 1000 to 300, 500 is enough and 250 is not, so the level is 1; 6000 to 160 reaches 3
// with 750.
int reduced_decode_level(int image_width, int width) {
  int level = 0;
  // A decode at 1/2^n is ceil(image_width / 2^n) wide.
  while (level < 3 && ((image_width + (2 << level) - 1) >> (level + 1)) >= width) ++level;
  return level;
}

Frame thumbnail_of_jpeg(std::string_view encoded, int width) {
  const std::optional<JpegLayout> layout = jpeg_layout_of(encoded);
  const int lowres = layout ? reduced_decode_level(layout->width, width) : 0;
  return thumbnail_of_image(encoded, AV_CODEC_ID_MJPEG, width, lowres);
}

}  // namespace sorvane::media::detail
