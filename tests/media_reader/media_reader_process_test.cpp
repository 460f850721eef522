#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "media_reader/media_reader_process.hpp"
#include "media_reader/reader_wire.hpp"
#include "media_reader/serve_requests.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"

namespace sorvane::media_reader {
namespace {

namespace fs = std::filesystem;
using media::MediaKind;
using testing_support::TempDir;

// A 44.1 kHz stereo WAV at path.
fs::path tone(const fs::path& path) {
  testing_support::ffmpeg(
      {"-f", "lavfi", "-i", "sine=sample_rate=44100:duration=0.3", "-ac", "2", path.string()});
  return path;
}

void expect_tone(const media::MediaReading& reading) {
  ASSERT_TRUE(reading.audio) << reading.problem;
  EXPECT_EQ(reading.audio->sample_rate, 44100);
  EXPECT_EQ(reading.audio->channels, 2);
}

// True once pid is neither running nor a zombie: reaped.
bool reaped(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// No child of this process is left, running or unreaped.
bool no_children_left() { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

class MediaReader : public ::testing::Test {
 protected:
  TempDir folder;
};

// No child until a file needs reading; then one child reads every file.
TEST_F(MediaReader, StartsOneChildOnTheFirstFileAndKeepsIt) {
  const fs::path first = tone(folder / "one.wav");
  const fs::path second = tone(folder / "two.wav");
  {
    MediaReaderProcess reader(SORVANE_MEDIA_READER_PATH);
    EXPECT_EQ(reader.child(), 0);

    expect_tone(reader.read(first, MediaKind::audio, {}));
    const pid_t child = reader.child();
    EXPECT_NE(child, 0);
    expect_tone(reader.read(second, MediaKind::audio, {}));
    EXPECT_EQ(reader.child(), child);
    const media::MediaReading damaged = reader.read(
        testing_support::write_file(folder / "bad.wav", "not audio"), MediaKind::audio, {});
    EXPECT_FALSE(damaged.has_facts());
    EXPECT_FALSE(damaged.problem.empty());
    EXPECT_EQ(reader.child(), child);
  }
  EXPECT_TRUE(no_children_left());
}

// A child that stops, hangs or answers wrongly on one file costs that file its
// facts: it is killed and reaped, the reading says why, and the next file gets a
// fresh child.
TEST_F(MediaReader, AFaultOnOneFileCostsThatFileAlone) {
  struct Case {
    const char* file;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"abort.wav", "the media reader stopped: signal 6"},
      {"exit.wav", "the media reader stopped: exit status 3"},
      {"hang.wav", "time budget spent"},
      {"oversized.wav",
       "the media reader's answer was refused: a frame of 2147483647 bytes, more than 67108864"},
      {"garbled.wav", "the media reader's answer was refused: a flag byte of 7"},
  };
  const fs::path good = tone(folder / "good.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    {
      MediaReaderProcess reader(SORVANE_FAULTY_MEDIA_READER_PATH);
      expect_tone(reader.read(good, MediaKind::audio, {}));
      const pid_t first = reader.child();

      media::ReadOptions short_budget;
      short_budget.time_budget = std::chrono::milliseconds(100);
      fs::copy_file(good, folder / c.file);
      const media::MediaReading faulty =
          reader.read(folder / c.file, MediaKind::audio, short_budget);
      EXPECT_FALSE(faulty.has_facts());
      EXPECT_EQ(faulty.problem, c.problem);
      EXPECT_EQ(reader.child(), 0);
      EXPECT_TRUE(reaped(first));

      expect_tone(reader.read(good, MediaKind::audio, {}));
      EXPECT_NE(reader.child(), 0);
      EXPECT_NE(reader.child(), first);
    }
    EXPECT_TRUE(no_children_left());
    fs::remove(folder / c.file);
  }
}

// A child that died between two files: the next request meets a closed socket,
// which must not raise SIGPIPE in this process.
TEST_F(MediaReader, AChildGoneBetweenFilesIsNoticedWithoutSigpipe) {
  const fs::path good = tone(folder / "good.wav");
  MediaReaderProcess reader(SORVANE_MEDIA_READER_PATH);
  expect_tone(reader.read(good, MediaKind::audio, {}));
  const pid_t child = reader.child();
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  siginfo_t ended{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT), 0);

  const media::MediaReading after = reader.read(good, MediaKind::audio, {});
  EXPECT_FALSE(after.has_facts());
  EXPECT_EQ(after.problem, "the media reader stopped: signal 9");
  EXPECT_TRUE(reaped(child));
  expect_tone(reader.read(good, MediaKind::audio, {}));
}

// A reader that cannot start: told once, and every file comes back without facts
// saying so.
TEST_F(MediaReader, OneThatCannotStartIsToldOnce) {
  const fs::path not_executable = testing_support::write_file(folder / "reader", "#!/bin/sh\n");
  ::chmod(not_executable.c_str(), 0644);
  struct Case {
    fs::path program;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {folder / "missing", "cannot start the media reader " + (folder / "missing").string() +
                               ": No such file or directory"},
      {not_executable,
       "cannot start the media reader " + not_executable.string() + ": Permission denied"},
  };
  const fs::path good = tone(folder / "good.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::vector<std::string> told;
    MediaReaderProcess reader(c.program,
                              [&](const std::string& reason) { told.push_back(reason); });
    for (int file = 0; file < 2; ++file) {
      const media::MediaReading reading = reader.read(good, MediaKind::audio, {});
      EXPECT_FALSE(reading.has_facts());
      EXPECT_EQ(reading.problem, c.reason);
    }
    EXPECT_EQ(told, std::vector<std::string>{c.reason});
    EXPECT_EQ(reader.child(), 0);
  }
  EXPECT_TRUE(no_children_left());
}

// A file named as QuickTime or MP4 that begins with no box is passed over
// without asking the reader (none is even started), whatever case its name is
// in; a real clip by that name, or a file named otherwise, is read.
TEST_F(MediaReader, NoiseNamedAsAClipIsPassedOverWithoutAChild) {
  testing_support::random_bytes_file(folder / "noise.MOV", 4096, 3);
  testing_support::random_bytes_file(folder / "noise.mp4", 4096, 4);
  testing_support::write_file(folder / "short.m4a", "ftyp");
  std::vector<std::string> told;
  MediaReaderProcess missing(folder / "missing",
                             [&](const std::string& reason) { told.push_back(reason); });
  for (const char* name : {"noise.MOV", "noise.mp4", "short.m4a"}) {
    const media::MediaReading reading = missing.read(folder / name, MediaKind::video, {});
    EXPECT_FALSE(reading.has_facts()) << name;
    EXPECT_EQ(reading.problem, "not a QuickTime or MP4 file: it begins with no box") << name;
  }
  EXPECT_TRUE(told.empty());

  testing_support::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-t", "0.2",
                           (folder / "clip.mov").string()});
  testing_support::random_bytes_file(folder / "noise.mkv", 4096, 5);
  MediaReaderProcess reader(SORVANE_MEDIA_READER_PATH);
  const media::MediaReading clip = reader.read(folder / "clip.mov", MediaKind::video, {});
  ASSERT_TRUE(clip.video) << clip.problem;
  EXPECT_EQ(clip.thumbnail_source, media::ThumbnailSource::video_frame);
  const media::MediaReading other = reader.read(folder / "noise.mkv", MediaKind::video, {});
  EXPECT_FALSE(other.has_facts());
  EXPECT_EQ(other.problem.find("QuickTime"), std::string::npos) << other.problem;
  EXPECT_NE(reader.child(), 0);
}

// The child's loop: it ends cleanly at the end of its input between requests, and
// with status 1 on a request cut short.
TEST(ServeRequests, EndsAtTheEndOfItsInputAndRefusesABrokenRequest) {
  const auto served = [](const std::string& input) {
    int in[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(in[1]);
    TempDir out_folder;
    const int out = ::open((out_folder / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    int files = 0;
    const int status = serve_requests(in[0], out, [&](const auto&, auto, const auto&) {
      ++files;
      return media::MediaReading{};
    });
    ::close(in[0]);
    ::close(out);
    return std::pair(status, files);
  };
  const std::string request = encode_request({"a.wav", MediaKind::audio, {}});
  EXPECT_EQ(served(""), std::pair(0, 0));
  EXPECT_EQ(served(request + request), std::pair(0, 2));
  EXPECT_EQ(served(request + request.substr(0, request.size() - 1)), std::pair(1, 1));
  EXPECT_EQ(served(request.substr(0, 2)), std::pair(1, 0));
}

}  // namespace
}  // namespace sorvane::media_reader
