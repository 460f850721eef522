#include "media/thumbnail_picture.hpp"

#include <algorithm>
#include <cmath>

namespace sorvane::media::detail {

namespace {

constexpr AVPixelFormat JPEG_PIXELS = AV_PIX_FMT_YUVJ420P;
constexpr int JPEG_QUALITY = 5;  // FFmpeg's q scale: 2 (best) to 31

int display_height(const AVFrame& frame, int width) {
  double aspect = static_cast<double>(frame.width) / frame.height;
  if (frame.sample_aspect_ratio.num > 0 && frame.sample_aspect_ratio.den > 0) {
    aspect *= av_q2d(frame.sample_aspect_ratio);
  }
  const int height = static_cast<int>(std::lround(width / aspect / 2.0)) * 2;
  return std::clamp(height, 2, 4 * width);
}

CodecContext open_jpeg_encoder(int width, int height) {
  CodecContext encoder = new_codec_context(avcodec_find_encoder(AV_CODEC_ID_MJPEG));
  encoder->width = width;
  encoder->height = height;
  encoder->pix_fmt = JPEG_PIXELS;
  encoder->color_range = AVCOL_RANGE_JPEG;
  encoder->time_base = {1, 25};
  encoder->thread_count = 1;  // no frame held back by another thread
  encoder->flags |= AV_CODEC_FLAG_QSCALE;
  encoder->global_quality = FF_QP2LAMBDA * JPEG_QUALITY;
  check(avcodec_open2(encoder.get(), nullptr, nullptr), "cannot start the JPEG encoder");
  return encoder;
}

}  // namespace

Frame scaled_picture(const AVFrame& frame, int width) {
  if (frame.width <= 0 || frame.height <= 0) throw MediaError("a frame without a size");
  width = std::max(2, width / 2 * 2);
  const int height = display_height(frame, width);
  Scaler scaler(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                               width, height, JPEG_PIXELS, SWS_BILINEAR, nullptr, nullptr,
                               nullptr));
  if (!scaler) throw MediaError("cannot scale this picture format");
  Frame picture = new_frame();
  picture->width = width;
  picture->height = height;
  picture->format = JPEG_PIXELS;
  check(av_frame_get_buffer(picture.get(), 0), "cannot hold the thumbnail");
  check(sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, picture->data,
                  picture->linesize),
        "cannot scale the frame");
  return picture;
}

double mean_brightness(const AVFrame& picture) {
  double sum = 0;
  for (int row = 0; row < picture.height; ++row) {
    const std::uint8_t* line =
        picture.data[0] + static_cast<std::ptrdiff_t>(row) * picture.linesize[0];
    for (int column = 0; column < picture.width; ++column) sum += line[column];
  }
  return sum / (static_cast<double>(picture.width) * picture.height);
}

std::string encode_jpeg(const AVFrame& picture) {
  // Opening an encoder sizes and clears its buffers, which costs more than
  // encoding a thumbnail: each thread keeps its last encoder for the next picture
  // of the same size (all the frames of a sequence are). A JPEG is one intra
  // frame, so an encoder hands each packet back at once and holds nothing of the
  // picture before; one that failed is not kept.
  thread_local CodecContext encoder;
  thread_local std::int64_t next_pts = 0;  // an encoder takes each time stamp once
  if (!encoder || encoder->width != picture.width || encoder->height != picture.height) {
    encoder.reset();
    encoder = open_jpeg_encoder(picture.width, picture.height);
    next_pts = 0;
  }
  try {
    Frame frame = new_frame();
    check(av_frame_ref(frame.get(), &picture), "cannot hand the thumbnail over");
    frame->quality = encoder->global_quality;
    frame->pts = next_pts++;
    check(avcodec_send_frame(encoder.get(), frame.get()), "cannot encode the thumbnail");
    Packet packet = new_packet();
    check(avcodec_receive_packet(encoder.get(), packet.get()), "cannot encode the thumbnail");
    return {reinterpret_cast<const char*>(packet->data), static_cast<std::size_t>(packet->size)};
  } catch (...) {
    encoder.reset();
    throw;
  }
}

}  // namespace sorvane::media::detail
