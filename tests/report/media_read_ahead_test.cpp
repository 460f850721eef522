#include "report/media_read_ahead.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "report/job_report.hpp"
#include "support/fast_temp_dir.hpp"
#include "support/file_contents.hpp"
#include "support/test_media.hpp"

namespace sorvane::report {
namespace {

namespace fs = std::filesystem;
using testing_support::MediaSet;

// A batch as the job files it: every kind of media, a damaged clip, noise named
// as a clip and a file of no media category, each in its category folder.
class MediaReadAheadTest : public ::testing::Test {
 protected:
  testing_support::FastTempDir dir;
  JobFacts job;
  std::vector<FiledFile> files;

  void SetUp() override {
    job.project_root = dir.path() / "project";
    const fs::path made = dir.path() / "made";
    fs::create_directories(made);
    MediaSet::make(made);
    testing_support::random_bytes_file(made / "noise.mov", 4096, 7);
    testing_support::write_file(made / "notes.txt", "notes");
    const struct {
      const char* name;
      const char* category;
    } batch[] = {{MediaSet::MOV, "_VIDEOS"}, {"notes.txt", "_DOCS"},
                 {MediaSet::WAV, "_AUDIO"},  {MediaSet::JPG, "_IMAGES"},
                 {"noise.mov", "_VIDEOS"},   {MediaSet::MP4, "_VIDEOS"},
                 {MediaSet::PNG, "_IMAGES"}, {MediaSet::DAMAGED, "_VIDEOS"}};
    for (const auto& file : batch) {
      const fs::path copy = job.project_root / file.category / file.name;
      fs::create_directories(copy.parent_path());
      fs::rename(made / file.name, copy);
      files.push_back({file.name, file.name, file.category, fs::file_size(copy), "digest"});
      job.filed.push_back(files.back());
    }
  }

  ReportOptions options() const {
    ReportOptions options;
    options.media_reader = SORVANE_MEDIA_READER_PATH;
    options.thumbnail_cap = 3;  // the batch's last media files go without a thumbnail
    return options;
  }

  ReadAheadOptions ahead_options() const {
    const ReportOptions report = options();
    return {report.media_reader, report.thumbnail_cap, report.media, report.readers, dir.path()};
  }

  std::string page(const ReportOptions& options, const std::string& name) const {
    const fs::path path = dir.path() / name;
    write_job_report(path, job, options);
    return testing_support::read_file(path);
  }
};

// Pages are long: the first difference says enough.
void expect_same_page(const std::string& page, const std::string& expected) {
  const auto [at, _] = std::ranges::mismatch(page, expected);
  const std::size_t from = static_cast<std::size_t>(at - page.begin());
  EXPECT_TRUE(page == expected) << "differs at " << from << ": "
                                << page.substr(from > 200 ? from - 200 : 0, 400) << "\n against "
                                << expected.substr(from > 200 ? from - 200 : 0, 400);
}

// Options that stop the report once it wrote its first row.
ReportOptions stopping_after_first_row(ReportOptions options) {
  auto rows = std::make_shared<std::size_t>(0);
  options.progress = [rows](std::size_t done, std::size_t) { *rows = done; };
  options.stopped = [rows] { return *rows >= 1; };
  return options;
}

// The page is the same whether its media were read while the job filed, partly
// then and partly at the end, or all at the end; with a stop too. Read ahead
// entirely, the report starts no reader of its own: one that cannot start costs
// nothing.
TEST_F(MediaReadAheadTest, GivesThePageTheReportWouldWriteByItself) {
  const struct {
    const char* label;
    bool wait_for_every_reading;
    bool stop_after_first_row;
  } cases[] = {{"all read ahead", true, false},
               {"read ahead in part", false, false},
               {"all read ahead, a stop", true, true},
               {"read ahead in part, a stop", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each page its own stop.
    const auto report_options = [&] {
      return c.stop_after_first_row ? stopping_after_first_row(options()) : options();
    };
    job.read_ahead = nullptr;
    const std::string by_itself = page(report_options(), "by_itself.html");

    MediaReadAhead ahead(ahead_options());
    for (const FiledFile& file : files) {
      ahead.filed(file.category, job.project_root / file.category / file.copy);
    }
    ReportOptions with_ahead = report_options();
    std::vector<std::string> cannot_start;
    if (c.wait_for_every_reading) {
      constexpr std::size_t MEDIA_FILES = 7;
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (ahead.kept() < MEDIA_FILES) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << ahead.kept() << " read ahead";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      with_ahead.media_reader = dir.path() / "no-such-reader";
      with_ahead.media_reader_failed = [&](const std::string& why) { cannot_start.push_back(why); };
    }
    job.read_ahead = &ahead;
    expect_same_page(page(with_ahead, "read_ahead.html"), by_itself);
    EXPECT_EQ(cannot_start, std::vector<std::string>{});
  }
  // The cases are told apart: a stop leaves rows without facts.
  job.read_ahead = nullptr;
  EXPECT_NE(page(options(), "whole.html"), page(stopping_after_first_row(options()), "cut.html"));
}

// A stop before the report drops what was read ahead: no file has facts, as
// when the report reads them itself.
TEST_F(MediaReadAheadTest, AStopBeforeTheReportListsEveryFileUnread) {
  ReportOptions stopped = options();
  stopped.stopped = [] { return true; };
  const std::string by_itself = page(stopped, "by_itself.html");
  EXPECT_EQ(by_itself.find("class=\"f-"), std::string::npos);

  MediaReadAhead ahead(ahead_options());
  for (const FiledFile& file : files) {
    ahead.filed(file.category, job.project_root / file.category / file.copy);
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ahead.kept() < 7 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  job.read_ahead = &ahead;
  expect_same_page(page(stopped, "read_ahead.html"), by_itself);
}

// A reader that cannot start is told once, found by the reading ahead or by the
// report's own readers, and every media file goes without facts.
TEST_F(MediaReadAheadTest, AReaderThatCannotStartIsToldOnce) {
  ReadAheadOptions missing = ahead_options();
  missing.media_reader = dir.path() / "no-such-reader";
  MediaReadAhead ahead(missing);
  for (const FiledFile& file : files) {
    ahead.filed(file.category, job.project_root / file.category / file.copy);
  }
  ReportOptions report = options();
  report.media_reader = missing.media_reader;
  std::vector<std::string> told;
  report.media_reader_failed = [&](const std::string& why) { told.push_back(why); };
  job.read_ahead = &ahead;

  const std::string read = page(report, "report.html");

  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("no-such-reader"), std::string::npos) << told[0];
  EXPECT_EQ(read.find("class=\"f-"), std::string::npos);
}

}  // namespace
}  // namespace sorvane::report
