#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

// What a media file holds, read with the decoders of FFmpeg and LibRaw. Nothing
// here knows the job: the report asks for the facts and a thumbnail of one file
// at a time.
namespace sorvane::media {

// What the reader expects the file to be (from its category folder).
enum class MediaKind { video, audio, image, camera_raw };

struct VideoFacts {
  double duration_seconds = 0;
  int width = 0;
  int height = 0;
  int frame_rate_num = 0;  // frames per second as a fraction: 30000/1001
  int frame_rate_den = 1;
  std::string codec;     // "h264", "prores"
  std::string timecode;  // "01:00:00:00"; empty when the file carries none
  std::string profile;   // the codec's profile as FFmpeg names it ("HQ", "High"), or empty
};

struct AudioFacts {
  double duration_seconds = 0;
  int sample_rate = 0;
  int channels = 0;
  int bit_depth = 0;  // 0 when the codec has none (compressed audio)
};

struct ImageFacts {
  int width = 0;
  int height = 0;
};

struct RawFacts {
  std::string camera;  // make and model: "Canon EOS 5D Mark IV"
  int width = 0;
  int height = 0;
};

struct ReadOptions {
  bool thumbnail = true;
  int thumbnail_width = 160;
  // Reading stops once this much time has passed on one file; what was read by
  // then (often the facts, without a thumbnail) is kept.
  std::chrono::milliseconds time_budget{3000};
};

// Where a thumbnail came from: the picture a file carries (a JPEG's EXIF
// thumbnail, a camera raw's preview), a decode at reduced size, a whole
// picture decoded, or a frame of a clip.
enum class ThumbnailSource { none, embedded, reduced_decode, whole_decode, video_frame };

struct MediaReading {
  // One of these is set when the file could be read as what was expected.
  std::optional<VideoFacts> video;
  std::optional<AudioFacts> audio;
  std::optional<ImageFacts> image;
  std::optional<RawFacts> raw;
  std::string thumbnail_jpeg;  // the JPEG's bytes; empty when there is none
  ThumbnailSource thumbnail_source = ThumbnailSource::none;
  // Why the facts or the thumbnail are missing ("invalid data found when
  // processing input", "time budget spent"); empty when nothing is missing.
  std::string problem;

  bool has_facts() const { return video || audio || image || raw; }
};

// Reads file as kind. Never throws: a file the decoders cannot read (damaged, of
// an unknown format, gone) comes back without facts and with the problem.
MediaReading read_media(const std::filesystem::path& file, MediaKind kind,
                        const ReadOptions& options = {}) noexcept;

}  // namespace sorvane::media
