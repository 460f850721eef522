#include <exception>
#include <mutex>
#include <new>

#include "media/dpx_header.hpp"
#include "media/ffmpeg_handles.hpp"
#include "media/file_extension.hpp"
#include "media/frame_decoder.hpp"
#include "media/jpeg_picture.hpp"
#include "media/media_facts.hpp"
#include "media/media_input.hpp"
#include "media/raw_preview.hpp"
#include "media/stream_facts.hpp"
#include "media/thumbnail_picture.hpp"
#include "media/time_budget.hpp"
#include "media/untouched_file.hpp"

namespace sorvane::media {

namespace {

// FFmpeg would tell stderr about every damaged file; the reading says why instead.
void quiet_decoders() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// FFmpeg's negative error codes all become -1. Index 0 is a real stream, so callers must test for
// below zero.
int best_stream(AVFormatContext& format, AVMediaType type) {
  const int found = av_find_best_stream(&format, type, -1, -1, nullptr, 0);
  return found < 0 ? -1 : found;
}

void read_with_ffmpeg(const std::filesystem::path& file, MediaKind kind, const ReadOptions& options,
                      MediaReading& reading) {
  const TimeBudget budget(options.time_budget);
  detail::MediaInput input(file, budget);
  AVFormatContext& format = *input.format();
  const int video = best_stream(format, AVMEDIA_TYPE_VIDEO);
  const int audio = best_stream(format, AVMEDIA_TYPE_AUDIO);
  int picture_stream = -1;
  if (kind == MediaKind::audio || (kind == MediaKind::video && video < 0)) {
    if (audio < 0) throw detail::MediaError("no audio stream");
    reading.audio = detail::audio_facts(format, *format.streams[audio]);
  } else if (video < 0) {
    throw detail::MediaError("no picture stream");
  } else if (kind == MediaKind::video) {
    reading.video = detail::video_facts(format, *format.streams[video]);
    picture_stream = video;
  } else {
    reading.image = detail::image_facts(*format.streams[video]);
    picture_stream = video;
  }
  if (!options.thumbnail || picture_stream < 0) return;
  try {
    const detail::Frame picture = detail::thumbnail_of_stream(
        format, picture_stream, kind == MediaKind::video, options.thumbnail_width, budget);
    reading.thumbnail_jpeg = detail::encode_jpeg(*picture);
    reading.thumbnail_source =
        kind == MediaKind::video ? ThumbnailSource::video_frame : ThumbnailSource::whole_decode;
  } catch (const detail::MediaError& no_thumbnail) {
    reading.problem = no_thumbnail.what();
  }
}

}  // namespace

MediaReading read_media(const std::filesystem::path& file, MediaKind kind,
                        const ReadOptions& options) noexcept {
  MediaReading reading;
  try {
    const AccessTimeKept atime(file);
    quiet_decoders();
    if (kind == MediaKind::camera_raw) {
      detail::read_camera_raw(file, options.thumbnail ? options.thumbnail_width : 0, reading);
    } else if (kind == MediaKind::video && !options.thumbnail &&
               detail::has_extension(file, ".dpx")) {
      // A still sequence is tens of thousands of frames, most past the thumbnail
      // cap: their facts come from the header, where opening each with FFmpeg
      // (its probe, a decoded frame) costs more than filing it.
      reading.video = detail::dpx_header_facts(file);
    } else if (kind == MediaKind::image &&
               (detail::has_extension(file, ".jpg") || detail::has_extension(file, ".jpeg")) &&
               detail::read_jpeg_file(file, options.thumbnail ? options.thumbnail_width : 0,
                                      reading)) {
      // Read from its markers, and its thumbnail from the picture it carries or a
      // reduced decode: a camera's picture decoded whole costs ten times as much.
    } else {
      read_with_ffmpeg(file, kind, options, reading);
    }
  } catch (const std::exception& failure) {
    reading.problem = failure.what();
  } catch (...) {
    reading.problem = "unknown failure";
  }
  return reading;
}

}  // namespace sorvane::media
