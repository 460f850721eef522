#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "media/media_facts.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"

namespace sorvane::media {
namespace {

namespace fs = std::filesystem;
using testing_support::dpx_header_file;
using testing_support::ffmpeg;
using testing_support::TempDir;

ReadOptions facts_alone() {
  ReadOptions options;
  options.thumbnail = false;
  return options;
}

// Without a thumbnail, a DPX frame's size comes from its header, in either byte
// order, as FFmpeg decodes it; the header alone is enough. No frame rate is made
// up for a single frame (FFmpeg's reader states 25 for any).
TEST(DpxHeader, FactsWithoutAThumbnailComeFromTheHeader) {
  TempDir folder;
  const fs::path real = folder.path() / "frame_0001.dpx";
  ffmpeg({"-f", "lavfi", "-i", "testsrc=size=48x32", "-frames:v", "1", real.string()});
  dpx_header_file(folder.path() / "big.dpx", 4096, 2160, true);
  dpx_header_file(folder.path() / "little.DPX", 2048, 858, false);

  const struct {
    const char* file;
    int width;
    int height;
  } cases[] = {{"frame_0001.dpx", 48, 32}, {"big.dpx", 4096, 2160}, {"little.DPX", 2048, 858}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const MediaReading reading =
        read_media(folder.path() / c.file, MediaKind::video, facts_alone());
    ASSERT_TRUE(reading.video) << reading.problem;
    EXPECT_EQ(reading.video->width, c.width);
    EXPECT_EQ(reading.video->height, c.height);
    EXPECT_EQ(reading.video->codec, "dpx");
    EXPECT_EQ(reading.video->frame_rate_num, 0);  // a frame states none of its own
    EXPECT_TRUE(reading.thumbnail_jpeg.empty());
  }

  // With a thumbnail the frame is decoded, and states the same size.
  const MediaReading decoded = read_media(real, MediaKind::video);
  ASSERT_TRUE(decoded.video) << decoded.problem;
  EXPECT_EQ(decoded.video->width, 48);
  EXPECT_EQ(decoded.video->height, 32);
  EXPECT_FALSE(decoded.thumbnail_jpeg.empty());
}

// A header that is not a DPX frame's gives no facts rather than wrong ones.
TEST(DpxHeader, NoFactsFromWhatIsNoDpxHeader) {
  TempDir folder;
  testing_support::random_bytes_file(folder.path() / "noise.dpx", 512, 3);
  dpx_header_file(folder.path() / "cut.dpx", 1920, 1080, true, 700);
  dpx_header_file(folder.path() / "no_width.dpx", 0, 1080, true);
  dpx_header_file(folder.path() / "huge.dpx", 0x7FFFFFFF, 0x7FFFFFFF, false);
  dpx_header_file(folder.path() / "wrapped.dpx", 0x80000000, 1080, true);
  dpx_header_file(folder.path() / "tiff.dpx", 1920, 1080, false);
  std::fstream(folder.path() / "tiff.dpx", std::ios::binary | std::ios::in | std::ios::out)
      .write("II*", 4);

  for (const char* file : {"noise.dpx", "cut.dpx", "no_width.dpx", "huge.dpx", "wrapped.dpx",
                           "tiff.dpx", "missing.dpx"}) {
    SCOPED_TRACE(file);
    const MediaReading reading = read_media(folder.path() / file, MediaKind::video, facts_alone());
    EXPECT_FALSE(reading.has_facts());
    EXPECT_FALSE(reading.problem.empty());
  }
}

}  // namespace
}  // namespace sorvane::media
