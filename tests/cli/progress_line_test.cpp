/*
 * Checks the progress line in two layers: the pure functions that turn numbers into text, and the
 * ProgressLine object that draws on a file descriptor. For the second, drawn_by hands a feed of
 * files and bytes calls a line that writes to a pipe, finishes it and returns all that was
 * written. The byte counts come either from the feed or from the sizes of the listed files,
 * depending on the ByteSource.
 */
#include "cli/progress_line.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace sorvane::cli {
namespace {

// The unit changes at 1024, so 1023 is still in bytes. 3 << 29 is 1.5 times 2^30, hence 1.5 GiB.
TEST(ProgressLine, FormatsBytes) {
  EXPECT_EQ(format_bytes(0), "0 B");
  EXPECT_EQ(format_bytes(1023), "1023 B");
  EXPECT_EQ(format_bytes(4096), "4.0 KiB");
  EXPECT_EQ(format_bytes(256ull << 20), "256.0 MiB");
  EXPECT_EQ(format_bytes(3ull << 29), "1.5 GiB");
}

TEST(ProgressLine, TextOfEachProgressState) {
  struct Case {
    const char* name;
    ProgressSnapshot state;
    const char* expected;
  };
  // Each state holds files done, files in all, bytes done, bytes in all, seconds spent and the
  // name in hand. Rate is bytes done by seconds, time left is the remaining bytes by that rate: 10
  // MiB in 2 s gives 5 MiB/s, and the other 20 MiB take 4 s. In the hours case 8999 MiB at 1 MiB/s
  // are 8999 s, or 2:29:59. Without a rate, or with more done than the total, the time left stays
  // dashes.
  const Case cases[] = {
      {"nothing done yet", {0, 2, 0, 100, 0, ""}, "0/2 files  0 B/100 B  -- /s  --:-- left"},
      {"time but no byte yet", {0, 2, 0, 100, 3, ""}, "0/2 files  0 B/100 B  -- /s  --:-- left"},
      {"half way through one long file",
       {0, 1, 128ull << 20, 256ull << 20, 2, "A001.MOV"},
       "0/1 files  128.0 MiB/256.0 MiB  64.0 MiB/s  0:02 left  A001.MOV"},
      {"many small files",
       {3, 40, 10ull << 20, 30ull << 20, 2, "clip.mov"},
       "3/40 files  10.0 MiB/30.0 MiB  5.0 MiB/s  0:04 left  clip.mov"},
      {"hours left",
       {1, 9, 1ull << 20, 9000ull << 20, 1, ""},
       "1/9 files  1.0 MiB/8.8 GiB  1.0 MiB/s  2:29:59 left"},
      {"all done", {5, 5, 5120, 5120, 1, ""}, "5/5 files  5.0 KiB/5.0 KiB  5.0 KiB/s  0:00 left"},
      {"more done than the total (a file grew)",
       {1, 1, 200, 100, 1, ""},
       "1/1 files  200 B/100 B  200 B/s  --:-- left"},
      {"a name that would steer the terminal",
       {0, 1, 0, 1, 0, "\x1b[2Jclip.mov"},
       "0/1 files  0 B/1 B  -- /s  --:-- left  [2Jclip.mov"},
  };
  for (const Case& c : cases) EXPECT_EQ(render_progress_line(c.state), c.expected) << c.name;
}

// What a ProgressLine wrote on a pipe, once finished.
std::string drawn_by(const std::function<void(ProgressLine&)>& feed,
                     const std::vector<std::filesystem::path>& files, ByteSource source) {
  // Nothing reads the pipe until the feed is over, so a feed must draw less than the pipe can
  // hold, or its write would block for ever.
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("pipe");
  {
    // The inner scope destroys the line before its descriptor is closed.
    ProgressLine line(ends[1], files, source);
    feed(line);
    line.finish();
  }
  ::close(ends[1]);
  std::string text;
  char buffer[4096];
  // read returns 0 only once no write end is open, so the loop ends because ends[1] was closed
  // first.
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  return text;
}

TEST(ProgressLine, CountsTheBytesTheTaskReports) {
  const std::string drawn = drawn_by(
      [](ProgressLine& line) {
        // No bytes are reported yet, so the first line shows 0 B/0 B; the paths do not exist and
        // could give no sizes.
        line.files(0, 2);
        line.bytes(3072, 10240);
        line.files(2, 2);
      },
      {"/nowhere/a.mov", "/nowhere/b.mov"}, ByteSource::reports);
  EXPECT_EQ(drawn.rfind("\r0/2 files  0 B/0 B", 0), 0u) << drawn;
  EXPECT_NE(drawn.find("\r2/2 files  3.0 KiB/10.0 KiB"), std::string::npos) << drawn;
  EXPECT_EQ(drawn.back(), '\n') << "finish ends the line";
}

// A task may report its bytes before its files (a verification does): the first
// line drawn already counts the files.
TEST(ProgressLine, BytesReportedBeforeTheFilesStartNoLine) {
  const std::string drawn = drawn_by(
      [](ProgressLine& line) {
        line.bytes(0, 10240);
        line.files(0, 2, "_VIDEOS/a.mov");
      },
      {}, ByteSource::reports);
  EXPECT_EQ(drawn.rfind("\r0/2 files  0 B/10.0 KiB", 0), 0u) << drawn;
  EXPECT_EQ(drawn.find("0/0 files"), std::string::npos) << drawn;
  // finish must not end a line that was never begun, so even the line break is absent.
  EXPECT_EQ(drawn_by([](ProgressLine& line) { line.bytes(0, 10240); }, {}, ByteSource::reports), "")
      << "bytes alone draw nothing";
}

TEST(ProgressLine, CountsFileSizesForATaskThatReportsFilesOnly) {
  const testing_support::TempDir dir;
  const std::vector<std::filesystem::path> files{dir / "a.mov", dir / "b.mov"};
  // Each temporary stream closes at the end of its statement, so the full sizes, 1024 + 3072 =
  // 4096 bytes or 4.0 KiB, are on disk before the line is made.
  std::ofstream(files[0]) << std::string(1024, 'a');
  std::ofstream(files[1]) << std::string(3072, 'b');
  const std::string drawn = drawn_by(
      [](ProgressLine& line) {
        line.files(0, 2);
        line.files(2, 2);
      },
      files, ByteSource::file_sizes);
  EXPECT_NE(drawn.find("\r0/2 files  0 B/4.0 KiB"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("a.mov"), std::string::npos) << "names the file in hand: " << drawn;
  EXPECT_NE(drawn.find("\r2/2 files  4.0 KiB/4.0 KiB"), std::string::npos) << drawn;
}

}  // namespace
}  // namespace sorvane::cli
