#include "media_reader/media_reader_pool.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/test_media.hpp"

namespace sorvane::media_reader {
namespace {

namespace fs = std::filesystem;
using media::MediaKind;
using testing_support::TempDir;

fs::path tone(const fs::path& path) {
  testing_support::ffmpeg(
      {"-f", "lavfi", "-i", "sine=sample_rate=44100:duration=0.3", "-ac", "2", path.string()});
  return path;
}

bool no_children_left() { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

// Two readers read at once: each file waits for the other reader's mark (a pool
// of one reads them one after the other, and neither meets anyone).
TEST(MediaReaderPool, ReadsOnSeveralReadersAtOnce) {
  for (const std::size_t readers : {std::size_t{2}, std::size_t{1}}) {
    SCOPED_TRACE(readers);
    TempDir folder;
    const fs::path first = tone(folder / "meet_1.wav");
    const fs::path second = tone(folder / "meet_2.wav");
    std::vector<media::MediaReading> readings;
    {
      MediaReaderPool pool(SORVANE_FAULTY_MEDIA_READER_PATH, {}, readers);
      pool.give(first, MediaKind::audio, {});
      pool.give(second, MediaKind::audio, {});
      readings.push_back(pool.take());
      readings.push_back(pool.take());
    }
    for (const media::MediaReading& reading : readings) {
      EXPECT_EQ(reading.has_facts(), readers == 2) << reading.problem;
    }
    EXPECT_TRUE(no_children_left());
  }
}

// Readings come back in the order given, whichever reader was quicker; a reader
// that crashes or hangs costs its file alone, and none is left unreaped.
TEST(MediaReaderPool, HandsReadingsBackInOrderAndAFaultCostsOneFile) {
  TempDir folder;
  const fs::path good = tone(folder / "good.wav");
  const std::vector<fs::path> files = {good, tone(folder / "abort.wav"), tone(folder / "hang.wav"),
                                       good, good};
  media::ReadOptions options;
  options.time_budget = std::chrono::milliseconds(100);
  std::vector<media::MediaReading> readings;
  {
    MediaReaderPool pool(SORVANE_FAULTY_MEDIA_READER_PATH, {}, 3);
    for (const fs::path& file : files) pool.give(file, MediaKind::audio, options);
    for (std::size_t i = 0; i < files.size(); ++i) readings.push_back(pool.take());
  }
  ASSERT_EQ(readings.size(), 5u);
  EXPECT_TRUE(readings[0].audio) << readings[0].problem;
  EXPECT_EQ(readings[1].problem, "the media reader stopped: signal 6");
  EXPECT_EQ(readings[2].problem, "time budget spent");
  EXPECT_TRUE(readings[3].audio) << readings[3].problem;
  EXPECT_TRUE(readings[4].audio) << readings[4].problem;
  EXPECT_TRUE(no_children_left());
}

// A program that cannot start is told once, not once a reader; a pool whose
// files are never taken ends without reading them.
TEST(MediaReaderPool, TellsOnceWhenItCannotStartAndEndsWithFilesLeft) {
  TempDir folder;
  const fs::path good = tone(folder / "good.wav");
  std::vector<std::string> told;
  {
    MediaReaderPool pool(
        folder / "missing", [&](const std::string& why) { told.push_back(why); }, 3);
    for (int i = 0; i < 6; ++i) pool.give(good, MediaKind::audio, {});
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(pool.take().has_facts());
  }
  EXPECT_EQ(told.size(), 1u);
  {
    MediaReaderPool pool(SORVANE_MEDIA_READER_PATH, {}, 2);
    for (int i = 0; i < 8; ++i) pool.give(good, MediaKind::audio, {});
  }
  EXPECT_TRUE(no_children_left());
}

}  // namespace
}  // namespace sorvane::media_reader
