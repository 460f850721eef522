#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "media/frame_decoder.hpp"
#include "media/media_facts.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"

namespace sorvane::media {
namespace {

namespace fs = std::filesystem;
using testing_support::ffmpeg;
using testing_support::TempDir;

// The JPEG's size as ffprobe decodes it, and the mean of its grey levels.
struct DecodedThumbnail {
  int width = 0;
  int height = 0;
  double brightness = 0;
};

DecodedThumbnail decode(const std::string& jpeg, const fs::path& folder) {
  const fs::path file = folder / "thumbnail.jpg";
  std::ofstream(file, std::ios::binary) << jpeg;
  const nlohmann::json probe = testing_support::ffprobe(file);
  const nlohmann::json& stream = testing_support::probed_stream(probe, "video");
  EXPECT_EQ(stream["codec_name"], "mjpeg");
  const testing_support::ProcessResult grey = testing_support::run_process(
      {"ffmpeg", "-v", "error", "-i", file.string(), "-f", "rawvideo", "-pix_fmt", "gray", "-"},
      testing_support::child_environment({}));
  EXPECT_EQ(grey.exit_code, 0) << grey.err;
  double sum = 0;
  for (const char c : grey.out) sum += static_cast<unsigned char>(c);
  return {stream["width"].get<int>(), stream["height"].get<int>(),
          grey.out.empty() ? 0 : sum / static_cast<double>(grey.out.size())};
}

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A JPEG made by ffmpeg of a lavfi source, as bytes.
std::string jpeg_of(const std::string& source, const fs::path& folder) {
  const fs::path file = folder / "made.jpg";
  ffmpeg({"-f", "lavfi", "-i", source, "-frames:v", "1", file.string()});
  return file_bytes(file);
}

// main with an APP1 EXIF block after its start marker whose IFD1 holds thumbnail
// (big-endian TIFF). offset_shift moves the thumbnail's offset, to damage it.
std::string with_exif_thumbnail(const std::string& main, const std::string& thumbnail,
                                std::uint32_t offset_shift = 0) {
  std::string tiff = std::string("MM\0*", 4);
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) tiff += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(8, 4);   // IFD0 at 8
  put(0, 2);   // no entries
  put(14, 4);  // IFD1 at 14
  put(2, 2);   // two entries
  put(0x0201, 2), put(4, 2), put(1, 4), put(14 + 2 + 24 + 4 + offset_shift, 4);
  put(0x0202, 2), put(4, 2), put(1, 4), put(static_cast<std::uint32_t>(thumbnail.size()), 4);
  put(0, 4);  // no next IFD
  tiff += thumbnail;
  const std::string segment = std::string("Exif\0\0", 6) + tiff;
  const std::size_t length = segment.size() + 2;
  std::string app1 = "\xFF\xE1";
  app1 += static_cast<char>(length >> 8);
  app1 += static_cast<char>(length & 0xFF);
  return main.substr(0, 2) + app1 + segment + main.substr(2);
}

// A camera's picture: its size from its frame header, as ffprobe gives it, and
// its thumbnail from the small picture of its EXIF block when that is wide
// enough (here white, where the picture is black); else from a decode at
// reduced size, also when the EXIF block points outside itself.
TEST(MediaReading, JpegThumbnailsComeFromTheExifPictureOrAReducedDecode) {
  TempDir folder;
  const std::string black = jpeg_of("color=black:size=1600x1200", folder.path());
  const struct {
    const char* name;
    std::string bytes;
    ThumbnailSource source;
    bool white;
  } cases[] = {
      {"exif.jpg", with_exif_thumbnail(black, jpeg_of("color=white:size=160x120", folder.path())),
       ThumbnailSource::embedded, true},
      {"small_exif.jpg",
       with_exif_thumbnail(black, jpeg_of("color=white:size=96x72", folder.path())),
       ThumbnailSource::reduced_decode, false},
      {"bad_exif.JPEG",
       with_exif_thumbnail(black, jpeg_of("color=white:size=160x120", folder.path()), 1 << 20),
       ThumbnailSource::reduced_decode, false},
      {"plain.jpg", jpeg_of("testsrc=size=1600x1200", folder.path()),
       ThumbnailSource::reduced_decode, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder.path() / c.name;
    std::ofstream(file, std::ios::binary) << c.bytes;
    const nlohmann::json probe = testing_support::ffprobe(file);
    const nlohmann::json& probed = testing_support::probed_stream(probe, "video");

    const MediaReading reading = read_media(file, MediaKind::image);

    ASSERT_TRUE(reading.image) << reading.problem;
    EXPECT_EQ(reading.image->width, probed["width"].get<int>());
    EXPECT_EQ(reading.image->height, probed["height"].get<int>());
    EXPECT_EQ(reading.thumbnail_source, c.source);
    const DecodedThumbnail thumbnail = decode(reading.thumbnail_jpeg, folder.path());
    EXPECT_EQ(thumbnail.width, 160);
    EXPECT_EQ(thumbnail.height, 120);
    if (c.white) {
      EXPECT_GT(thumbnail.brightness, 60.0);
    } else {
      EXPECT_LT(thumbnail.brightness, 20.0);
    }
  }
}

// A camera raw as a DNG: a 64 x 48 16-bit Bayer picture in a sub-IFD, and in IFD0
// the camera's name and its preview, preview (a JPEG), as cameras store it.
std::string dng_with_preview(const std::string& preview) {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;  // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG
    std::uint32_t count;
    std::string value;  // little-endian bytes; placed after the IFD when over 4
  };
  const auto le = [](std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
  };
  const auto shorts = [&](std::initializer_list<std::uint32_t> values) {
    std::string out;
    for (const std::uint32_t v : values) out += le(v, 2);
    return out;
  };
  constexpr int WIDTH = 64;
  constexpr int HEIGHT = 48;
  std::string file = "II*" + std::string(1, '\0') + le(8, 4);
  // Writes an IFD at the end of file, its long values after it.
  const auto write_ifd = [&](std::vector<Entry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const std::size_t extra = file.size() + 2 + entries.size() * 12 + 4;
    std::string table = le(static_cast<std::uint32_t>(entries.size()), 2);
    std::string values;
    for (const Entry& e : entries) {
      table += le(e.tag, 2) + le(e.type, 2) + le(e.count, 4);
      if (e.value.size() <= 4) {
        table += e.value + std::string(4 - e.value.size(), '\0');
      } else {
        table += le(static_cast<std::uint32_t>(extra + values.size()), 4);
        values += e.value;
        if (values.size() % 2 != 0) values += '\0';
      }
    }
    file += table + le(0, 4) + values;
  };
  const std::string make = std::string("Testcam") + '\0';
  const std::string model = std::string("Model One") + '\0';
  // The first pass learns where the sub-IFD, the preview and the raw data go; the
  // second writes those offsets.
  std::uint32_t preview_at = 0;
  std::uint32_t raw_at = 0;
  std::uint32_t sub_ifd_at = 0;
  for (int pass = 0; pass < 2; ++pass) {
    file = "II*" + std::string(1, '\0') + le(8, 4);
    write_ifd({
        {0x00FE, 4, 1, le(1, 4)},
        {0x0100, 4, 1, le(160, 4)},
        {0x0101, 4, 1, le(120, 4)},
        {0x0102, 3, 3, shorts({8, 8, 8})},
        {0x0103, 3, 1, le(7, 2)},
        {0x0106, 3, 1, le(6, 2)},
        {0x010F, 2, static_cast<std::uint32_t>(make.size()), make},
        {0x0110, 2, static_cast<std::uint32_t>(model.size()), model},
        {0x0111, 4, 1, le(preview_at, 4)},
        {0x0115, 3, 1, le(3, 2)},
        {0x0117, 4, 1, le(static_cast<std::uint32_t>(preview.size()), 4)},
        {0x014A, 4, 1, le(sub_ifd_at, 4)},
        {0x0201, 4, 1, le(preview_at, 4)},
        {0x0202, 4, 1, le(static_cast<std::uint32_t>(preview.size()), 4)},
        {0xC612, 1, 4, std::string("\x01\x04\x00\x00", 4)},
        {0xC614, 2, static_cast<std::uint32_t>(model.size()), model},
    });
    sub_ifd_at = static_cast<std::uint32_t>(file.size());
    write_ifd({
        {0x00FE, 4, 1, le(0, 4)},
        {0x0100, 4, 1, le(WIDTH, 4)},
        {0x0101, 4, 1, le(HEIGHT, 4)},
        {0x0102, 3, 1, le(16, 2)},
        {0x0103, 3, 1, le(1, 2)},
        {0x0106, 3, 1, le(32803, 2)},
        {0x0111, 4, 1, le(raw_at, 4)},
        {0x0115, 3, 1, le(1, 2)},
        {0x0116, 4, 1, le(HEIGHT, 4)},
        {0x0117, 4, 1, le(WIDTH * HEIGHT * 2, 4)},
        {0x828D, 3, 2, shorts({2, 2})},
        {0x828E, 1, 4, std::string("\x00\x01\x01\x02", 4)},
        {0xC61D, 4, 1, le(65535, 4)},
    });
    preview_at = static_cast<std::uint32_t>(file.size());
    file += preview;
    if (file.size() % 2 != 0) file += '\0';
    raw_at = static_cast<std::uint32_t>(file.size());
    for (int i = 0; i < WIDTH * HEIGHT; ++i)
      file += le(static_cast<std::uint32_t>(i * 13 % 60000), 2);
  }
  return file;
}

// A camera raw's thumbnail comes from the preview it carries (white here), read
// through LibRaw, with its camera's name.
TEST(MediaReading, CameraRawThumbnailsComeFromTheEmbeddedPreview) {
  TempDir folder;
  const fs::path file = folder.path() / "IMG_0001.DNG";
  std::ofstream(file, std::ios::binary)
      << dng_with_preview(jpeg_of("color=white:size=640x480", folder.path()));

  const MediaReading reading = read_media(file, MediaKind::camera_raw);

  ASSERT_TRUE(reading.raw) << reading.problem;
  EXPECT_EQ(reading.raw->camera, "Testcam Model One");
  EXPECT_EQ(reading.thumbnail_source, ThumbnailSource::embedded) << reading.problem;
  const DecodedThumbnail thumbnail = decode(reading.thumbnail_jpeg, folder.path());
  EXPECT_EQ(thumbnail.width, 160);
  EXPECT_EQ(thumbnail.height, 120);
  EXPECT_GT(thumbnail.brightness, 200.0);
}

// The decode level: the smallest of 1/8, 1/4, 1/2 or whole that keeps the
// thumbnail's width (a decode at 1/2^n is the width divided, rounded up).
TEST(MediaReading, ReducedDecodeKeepsTheThumbnailsWidth) {
  const struct {
    int image_width;
    int level;
  } cases[] = {{6000, 3}, {1273, 3}, {1272, 2}, {637, 2}, {636, 1}, {319, 1}, {318, 0}, {100, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(detail::reduced_decode_level(c.image_width, 160), c.level) << c.image_width;
  }
}

// A clip that opens on black gets a thumbnail of a later, lit frame, 160 pixels
// wide with the clip's aspect.
TEST(MediaReading, ClipOpeningOnBlackGetsALitThumbnail) {
  TempDir folder;
  const fs::path clip = folder.path() / "fade.mov";
  ffmpeg({"-f", "lavfi", "-i", "color=black:size=320x180:rate=25:duration=0.8", "-f", "lavfi", "-i",
          "testsrc=size=320x180:rate=25:duration=2", "-filter_complex",
          "[0:v][1:v]concat=n=2:v=1[v]", "-map", "[v]", "-c:v", "libx264", "-pix_fmt", "yuv420p",
          clip.string()});

  const MediaReading reading = read_media(clip, MediaKind::video);

  ASSERT_TRUE(reading.video) << reading.problem;
  ASSERT_FALSE(reading.thumbnail_jpeg.empty()) << reading.problem;
  const DecodedThumbnail thumbnail = decode(reading.thumbnail_jpeg, folder.path());
  EXPECT_EQ(thumbnail.width, 160);
  EXPECT_EQ(thumbnail.height, 90);
  EXPECT_GT(thumbnail.brightness, 60.0);
}

// Thumbnails made one after another are each of their own picture, whether the
// picture before was of the same size or not.
TEST(MediaReading, ThumbnailsInARowAreEachOfTheirOwnPicture) {
  TempDir folder;
  const struct {
    const char* file;
    const char* colour;
    const char* size;
    bool bright;
    int height;
  } cases[] = {{"white.png", "white", "64x64", true, 160},
               {"black.png", "black", "64x64", false, 160},
               {"white_again.png", "white", "64x64", true, 160},
               {"tall.png", "white", "32x48", true, 240}};
  for (const auto& c : cases) {
    ffmpeg({"-f", "lavfi", "-i", std::string("color=") + c.colour + ":size=" + c.size, "-frames:v",
            "1", (folder.path() / c.file).string()});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const MediaReading reading = read_media(folder.path() / c.file, MediaKind::image);
    ASSERT_FALSE(reading.thumbnail_jpeg.empty()) << reading.problem;
    const DecodedThumbnail thumbnail = decode(reading.thumbnail_jpeg, folder.path());
    EXPECT_EQ(thumbnail.width, 160);
    EXPECT_EQ(thumbnail.height, c.height);
    if (c.bright) {
      EXPECT_GT(thumbnail.brightness, 200.0);
    } else {
      EXPECT_LT(thumbnail.brightness, 50.0);
    }
  }
}

// Whatever the decoders cannot read comes back without facts or thumbnail, with
// the reason, and without a throw or a crash.
TEST(MediaReading, UnreadableFilesComeBackWithoutFacts) {
  TempDir folder;
  testing_support::random_bytes_file(folder.path() / "noise.bin", 256 * 1024, 7);
  std::ofstream(folder.path() / "empty.bin").close();
  ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.5", (folder.path() / "tone.wav").string()});
  // A real clip cut short: QuickTime's index, at the end, is gone.
  ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "2", "-c:v", "libx264",
          (folder.path() / "whole.mov").string()});
  fs::copy_file(folder.path() / "whole.mov", folder.path() / "cut.mov");
  fs::resize_file(folder.path() / "cut.mov", fs::file_size(folder.path() / "whole.mov") / 3);

  const struct {
    const char* file;
    MediaKind kind;
  } cases[] = {
      {"noise.bin", MediaKind::video},   {"noise.bin", MediaKind::audio},
      {"noise.bin", MediaKind::image},   {"noise.bin", MediaKind::camera_raw},
      {"empty.bin", MediaKind::video},   {"empty.bin", MediaKind::camera_raw},
      {"missing.mov", MediaKind::video}, {"tone.wav", MediaKind::image},
      {"cut.mov", MediaKind::video},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " as kind " + std::to_string(static_cast<int>(c.kind)));
    const MediaReading reading = read_media(folder.path() / c.file, c.kind);
    EXPECT_FALSE(reading.has_facts());
    EXPECT_TRUE(reading.thumbnail_jpeg.empty());
    EXPECT_FALSE(reading.problem.empty());
  }
}

// A spent time budget stops the reading: nothing is decoded past it.
TEST(MediaReading, SpentTimeBudgetStopsTheReading) {
  TempDir folder;
  const fs::path clip = folder.path() / "clip.mp4";
  ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "1", "-c:v", "mpeg4",
          clip.string()});
  ReadOptions options;
  options.time_budget = std::chrono::milliseconds(0);

  const MediaReading reading = read_media(clip, MediaKind::video, options);

  EXPECT_FALSE(reading.has_facts());
  EXPECT_TRUE(reading.thumbnail_jpeg.empty());
  EXPECT_FALSE(reading.problem.empty());
  // With the default budget the same clip reads whole.
  const MediaReading whole = read_media(clip, MediaKind::video);
  EXPECT_TRUE(whole.video);
  EXPECT_FALSE(whole.thumbnail_jpeg.empty());
}

}  // namespace
}  // namespace sorvane::media
