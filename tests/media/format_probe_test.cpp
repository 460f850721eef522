#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/media_facts.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"

namespace sorvane::media {
namespace {

namespace fs = std::filesystem;
using testing_support::ffmpeg;
using testing_support::TempDir;

// A QuickTime or MP4 clip keeps every fact ffprobe states and its thumbnail,
// whether its index comes after the pictures (how ffmpeg writes by default, how
// cameras record) or before them (+faststart).
TEST(FormatProbe, ClipsKeepTheirFactsWhereverTheIndexIs) {
  TempDir folder;
  const std::vector<std::vector<std::string>> layouts = {{}, {"-movflags", "+faststart"}};
  for (const char* extension : {".mov", ".mp4"}) {
    for (const std::vector<std::string>& layout : layouts) {
      const fs::path clip = folder.path() / ((layout.empty() ? "index_at_end" : "faststart") +
                                             std::string(extension));
      SCOPED_TRACE(clip.filename().string());
      std::vector<std::string> args = {
          "-f",       "lavfi",   "-i",        "testsrc=size=320x240:rate=25",
          "-t",       "2",       "-c:v",      "libx264",
          "-pix_fmt", "yuv420p", "-timecode", "01:00:00:00"};
      args.insert(args.end(), layout.begin(), layout.end());
      args.push_back(clip.string());
      ffmpeg(args);
      const nlohmann::json probe = testing_support::ffprobe(clip);
      const nlohmann::json& stream = testing_support::probed_stream(probe, "video");

      const MediaReading reading = read_media(clip, MediaKind::video);

      ASSERT_TRUE(reading.video) << reading.problem;
      EXPECT_EQ(reading.video->width, stream["width"].get<int>());
      EXPECT_EQ(reading.video->height, stream["height"].get<int>());
      EXPECT_EQ(reading.video->codec, stream["codec_name"].get<std::string>());
      EXPECT_EQ(std::to_string(reading.video->frame_rate_num) + "/" +
                    std::to_string(reading.video->frame_rate_den),
                stream["avg_frame_rate"].get<std::string>());
      EXPECT_NEAR(reading.video->duration_seconds,
                  std::stod(probe["format"]["duration"].get<std::string>()), 0.001);
      EXPECT_EQ(reading.video->timecode, "01:00:00:00");
      EXPECT_FALSE(reading.thumbnail_jpeg.empty()) << reading.problem;
    }
  }
}

// A file named as QuickTime is told from its first 64 KiB: a clip of another
// container under that name still is, but what those bytes do not tell is given
// up on, even when a readable stream follows further in (random bytes under the
// name are not searched to 1 MiB).
TEST(FormatProbe, AFileNamedAsQuickTimeIsToldFromItsFirst64KiB) {
  TempDir folder;
  const fs::path matroska = folder.path() / "really.mkv";
  ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "1", "-c:v", "mpeg4",
          matroska.string()});
  fs::copy_file(matroska, folder.path() / "misnamed.mov");
  const fs::path tone = folder.path() / "tone.mp3";
  ffmpeg({"-f", "lavfi", "-i", "sine=duration=20", "-c:a", "libmp3lame", tone.string()});
  testing_support::random_bytes_file(folder.path() / "late.mov", 96 * 1024, 5);
  std::ofstream(folder.path() / "late.mov", std::ios::binary | std::ios::app)
      << testing_support::read_file(tone);
  // The same bytes under another name are read to the stream.
  fs::copy_file(folder.path() / "late.mov", folder.path() / "late.mkv");

  const MediaReading misnamed = read_media(folder.path() / "misnamed.mov", MediaKind::video);
  EXPECT_TRUE(misnamed.video) << misnamed.problem;
  const MediaReading late_mkv = read_media(folder.path() / "late.mkv", MediaKind::video);
  EXPECT_TRUE(late_mkv.audio) << late_mkv.problem;
  const MediaReading late_mov = read_media(folder.path() / "late.mov", MediaKind::video);
  EXPECT_FALSE(late_mov.has_facts());
  EXPECT_FALSE(late_mov.problem.empty());
}

}  // namespace
}  // namespace sorvane::media
