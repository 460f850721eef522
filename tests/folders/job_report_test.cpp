#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/error_catalog.hpp"
#include "folders/job.hpp"
#include "mhl/file_hash.hpp"
#include "mhl/recorded_files.hpp"
#include "report/job_report.hpp"
#include "support/fast_temp_dir.hpp"
#include "support/job_runtime.hpp"
#include "support/test_media.hpp"

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using testing_support::between_copy_and_move;
using testing_support::JobRuntime;
using testing_support::log_messages;
using testing_support::MediaSet;
using testing_support::read_file;
using testing_support::result_of;
using testing_support::run_with_hooks;

// The text between the first `open` at or after from and the next `close`.
std::string between(const std::string& text, const std::string& open, const std::string& close,
                    std::size_t from = 0) {
  const std::size_t start = text.find(open, from);
  if (start == std::string::npos) return {};
  const std::size_t end = text.find(close, start + open.size());
  return text.substr(start + open.size(), end - start - open.size());
}

// Each <tr class="..."> row of the page, whole.
std::vector<std::string> rows(const std::string& page, const std::string& row_class) {
  std::vector<std::string> found;
  const std::string open = "<tr class=\"" + row_class + "\">";
  for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
    found.push_back(page.substr(at, page.find("</tr>", at) - at));
  }
  return found;
}

std::string cell(const std::string& row, const std::string& cls) {
  return between(row, "class=\"" + cls + "\">", "</td>");
}

std::string fact(const std::string& row, const std::string& name) {
  return between(row, "class=\"f-" + name + "\" data-value=\"", "\"");
}

std::string html_escaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else if (c == '"')
      escaped += "&quot;";
    else if (c == '\'')
      escaped += "&#39;";
    else
      escaped += c;
  }
  return escaped;
}

const std::string* row_named(const std::vector<std::string>& file_rows, const std::string& name) {
  for (const std::string& row : file_rows) {
    if (cell(row, "name") == html_escaped(name)) return &row;
  }
  return nullptr;
}

class JobReport : public ::testing::Test {
 protected:
  JobRuntime runtime;

  void TearDown() override {
    unsetenv("KELM_REPORT");
    unsetenv("KELM_HASH");
  }

  fs::path project() const { return fs::directory_iterator(runtime.processed())->path(); }
};

// The report of a job with clips, audio, images, a damaged clip and a file that
// failed: failures first with their err word and meaning, every filed file with
// its name as it is, the digest the history records, and the facts ffprobe
// states; thumbnails for clips and images; nothing fetched from outside.
TEST_F(JobReport, ListsEveryFileWithTheHistorysDigestAndTheFactsFfprobeStates) {
  MediaSet::make(runtime.ingest());
  testing_support::write_file(runtime.ingest() / "refused.mov", "taken away");
  const JobResult result = result_of(run_with_hooks(between_copy_and_move([](const fs::path& file) {
    if (file.filename() == "refused.mov") {
      throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "full");
    }
  })));

  ASSERT_EQ(result.ok, 6u);
  ASSERT_EQ(result.fail, 1u);
  ASSERT_TRUE(result.report);
  const fs::path report = *result.report;
  // REPORT_<stamp>_<exec id>.html beside the job log's copy of the same name.
  const std::string job_log_name = fs::path(result.job_log).filename().string();
  EXPECT_EQ(report.filename().string(),
            "REPORT_" + job_log_name.substr(4, job_log_name.size() - 8) + ".html");
  EXPECT_EQ(report.parent_path(), project() / "logs");
  const std::string page = read_file(report);

  // Failures come before the files, with the err word and the catalogue's meaning.
  const std::vector<std::string> failed = rows(page, "failure");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_LT(page.find("<tr class=\"failure\">"), page.find("<tr class=\"file\">"));
  EXPECT_EQ(cell(failed[0], "name"), "refused.mov");
  EXPECT_EQ(cell(failed[0], "err"), "<code>no_space_on_device</code>");
  EXPECT_EQ(cell(failed[0], "meaning"), get_failure_advice("no_space_on_device"));

  // Nothing from outside: no link, every image a data: URI.
  EXPECT_EQ(page.find("http"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  for (std::size_t at = page.find("src="); at != std::string::npos; at = page.find("src=", at + 1))
    EXPECT_EQ(page.substr(at, 16), "src=\"data:image/") << page.substr(at, 40);

  const std::vector<mhl::RecordedFile> recorded =
      mhl::recorded_files(mhl::check_history(project()).generations);
  const auto recorded_hash = [&](const fs::path& path) -> std::string {
    for (const mhl::RecordedFile& file : recorded) {
      if (file.path == path) return file.hashes.at(0).value;
    }
    return "not recorded";
  };

  const std::vector<std::string> file_rows = rows(page, "file");
  ASSERT_EQ(file_rows.size(), 6u);
  for (const char* name : {MediaSet::MOV, MediaSet::MP4, MediaSet::WAV, MediaSet::JPG,
                           MediaSet::PNG, MediaSet::DAMAGED}) {
    SCOPED_TRACE(name);
    const std::string* row = row_named(file_rows, name);
    ASSERT_NE(row, nullptr);
    const std::string category = cell(*row, "category");
    const fs::path copy = project() / category / name;
    EXPECT_EQ(cell(*row, "digest"), recorded_hash(fs::path(category) / name));
    EXPECT_EQ(between(*row, "class=\"num size\" data-value=\"", "\""),
              std::to_string(fs::file_size(copy)));
    if (std::string(name) == MediaSet::DAMAGED) {
      EXPECT_EQ(row->find("class=\"f-"), std::string::npos);
      EXPECT_EQ(row->find("<img"), std::string::npos);
      continue;
    }
    const nlohmann::json probe = testing_support::ffprobe(copy);
    if (category == "_AUDIO") {
      const nlohmann::json& audio = testing_support::probed_stream(probe, "audio");
      EXPECT_NEAR(std::stod(fact(*row, "duration")),
                  std::stod(probe["format"]["duration"].get<std::string>()), 0.1);
      EXPECT_EQ(fact(*row, "sample-rate"), audio["sample_rate"].get<std::string>());
      EXPECT_EQ(fact(*row, "channels"), std::to_string(audio["channels"].get<int>()));
      EXPECT_EQ(fact(*row, "bit-depth"), std::to_string(audio["bits_per_sample"].get<int>()));
      continue;
    }
    const nlohmann::json& video = testing_support::probed_stream(probe, "video");
    EXPECT_EQ(fact(*row, "size"), std::to_string(video["width"].get<int>()) + "x" +
                                      std::to_string(video["height"].get<int>()));
    EXPECT_NE(row->find("<img alt=\"\" src=\"data:image/jpeg;base64,"), std::string::npos);
    if (category == "_VIDEOS") {
      EXPECT_NEAR(std::stod(fact(*row, "duration")),
                  std::stod(probe["format"]["duration"].get<std::string>()), 0.1);
      EXPECT_EQ(fact(*row, "rate"), video["avg_frame_rate"].get<std::string>());
      EXPECT_EQ(fact(*row, "codec"), video["codec_name"].get<std::string>());
      const std::string timecode =
          video.value("tags", nlohmann::json::object()).value("timecode", std::string());
      EXPECT_EQ(fact(*row, "timecode"), timecode);
    }
  }
  EXPECT_EQ(fact(*row_named(file_rows, MediaSet::MOV), "timecode"), "01:00:00:00");

  // The history records the report by its bytes; the system log names it.
  const fs::path in_project = report.lexically_relative(project());
  EXPECT_EQ(recorded_hash(in_project),
            mhl::hash_file(report, {mhl::HashFormat::xxh64}).at(0).hex());
  const auto system_log = log_messages(runtime.system_log_dir() / "system.log");
  EXPECT_NE(std::find(system_log.begin(), system_log.end(),
                      "[INFO] [folders_module] JOB_REPORT path=" + report.string()),
            system_log.end());
}

// The job tells its front end how far the report is; a stop requested then lists
// the files not yet read without media facts, and the job still ends OK.
TEST_F(JobReport, TellsItsProgressAndAStopLeavesTheRestUnread) {
  testing_support::ffmpeg(
      {"-f", "lavfi", "-i", "sine=duration=0.5", (runtime.ingest() / "one.wav").string()});
  fs::copy_file(runtime.ingest() / "one.wav", runtime.ingest() / "two.wav");
  std::stop_source stop;
  std::vector<std::pair<std::size_t, std::size_t>> told;

  const JobResult result =
      result_of(run({}, stop.get_token(), {}, [&](JobPhase, std::size_t done, std::size_t total) {
        told.emplace_back(done, total);
        if (done == 1) stop.request_stop();
      }));

  EXPECT_EQ(result.status, JobStatus::ok);
  ASSERT_TRUE(result.report);
  EXPECT_EQ(told, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {1, 2}, {2, 2}}));
  const std::vector<std::string> file_rows = rows(read_file(*result.report), "file");
  ASSERT_EQ(file_rows.size(), 2u);
  EXPECT_EQ(fact(file_rows[0], "sample-rate"), "44100");
  EXPECT_EQ(file_rows[1].find("class=\"f-"), std::string::npos);
}

// A program of poppler-utils on args; its output, failing the test when it fails.
std::string poppler(const std::vector<std::string>& args) {
  const testing_support::ProcessResult ran =
      testing_support::run_process(args, testing_support::child_environment({}));
  EXPECT_EQ(ran.exit_code, 0) << args[0] << " (is poppler-utils installed?): " << ran.err;
  return ran.out;
}

// The PDF beside the page: A4, its fonts embedded, every file's name and digest
// and the failure in its text, one picture a thumbnail, and it renders; the
// history records it by its bytes.
TEST_F(JobReport, ThePdfHoldsEveryNameAndDigestOnA4WithItsFontsEmbedded) {
  MediaSet::make(runtime.ingest());
  testing_support::write_file(runtime.ingest() / "refused.mov", "taken away");
  const JobResult result = result_of(run_with_hooks(between_copy_and_move([](const fs::path& file) {
    if (file.filename() == "refused.mov") {
      throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "full");
    }
  })));

  ASSERT_TRUE(result.report);
  ASSERT_TRUE(result.report_pdf);
  const fs::path pdf = *result.report_pdf;
  EXPECT_EQ(pdf.parent_path(), fs::path(*result.report).parent_path());
  EXPECT_EQ(pdf.stem(), fs::path(*result.report).stem());
  EXPECT_EQ(pdf.extension(), ".pdf");

  const std::string info = poppler({"pdfinfo", pdf.string()});
  EXPECT_NE(info.find("595.28 x 841.89 pts (A4)"), std::string::npos) << info;
  const std::string fonts = poppler({"pdffonts", pdf.string()});
  std::istringstream font_lines(fonts);
  std::string line;
  int listed = 0;
  for (int skipped = 0; skipped < 2 && std::getline(font_lines, line); ++skipped) {
  }
  while (std::getline(font_lines, line)) {
    ++listed;
    EXPECT_NE(line.find(" yes "), std::string::npos) << "not embedded: " << line;
  }
  EXPECT_GT(listed, 0) << fonts;

  const std::string text = poppler({"pdftotext", "-enc", "UTF-8", pdf.string(), "-"});
  const std::vector<mhl::RecordedFile> recorded =
      mhl::recorded_files(mhl::check_history(project()).generations);
  std::size_t digests = 0;
  for (const char* name : {MediaSet::MOV, MediaSet::MP4, MediaSet::WAV, MediaSet::JPG,
                           MediaSet::PNG, MediaSet::DAMAGED}) {
    EXPECT_NE(text.find(name), std::string::npos) << name;
    for (const mhl::RecordedFile& file : recorded) {
      if (file.path.filename() != name || file.path.begin()->string() == "__FILES_BACKUP") continue;
      ++digests;
      EXPECT_NE(text.find(file.hashes.at(0).value), std::string::npos) << name;
    }
  }
  EXPECT_EQ(digests, 6u);
  EXPECT_NE(text.find("refused.mov"), std::string::npos);
  EXPECT_NE(text.find("no_space_on_device"), std::string::npos) << text;
  EXPECT_NE(text.find("H.264"), std::string::npos);

  // Four thumbnails (two clips, two pictures), each the JPEG the page holds.
  const std::string images = poppler({"pdfimages", "-list", pdf.string()});
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n') - 2, 4) << images;
  EXPECT_NE(images.find("jpeg"), std::string::npos) << images;
  poppler({"pdftoppm", "-r", "30", "-png", "-f", "1", "-l", "1", pdf.string(),
           (runtime.root() / "page").string()});
  EXPECT_TRUE(fs::exists(runtime.root() / "page-1.png"));

  const auto pdf_record =
      std::ranges::find(recorded, pdf.lexically_relative(project()), &mhl::RecordedFile::path);
  ASSERT_NE(pdf_record, recorded.end());
  EXPECT_EQ(pdf_record->hashes.at(0).value,
            mhl::hash_file(pdf, {mhl::HashFormat::xxh64}).at(0).hex());
}

// KELM_REPORT chooses the page, the PDF, both (also unset or any other value) or
// neither; each file written is named in the result.
TEST_F(JobReport, KelmReportChoosesThePageThePdfOrBoth) {
  const struct {
    const char* value;
    bool html;
    bool pdf;
  } cases[] = {{"html", true, false},
               {"pdf", false, true},
               {"both", true, true},
               {nullptr, true, true},
               {"off", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    JobRuntime own;
    testing_support::write_file(own.ingest() / "a.wav", "audio");
    if (c.value) {
      setenv("KELM_REPORT", c.value, 1);
    } else {
      unsetenv("KELM_REPORT");
    }

    const JobResult result = result_of(run());

    EXPECT_EQ(result.report.has_value(), c.html);
    EXPECT_EQ(result.report_pdf.has_value(), c.pdf);
    if (result.report) {
      EXPECT_TRUE(fs::is_regular_file(*result.report));
    }
    if (result.report_pdf) {
      EXPECT_TRUE(fs::is_regular_file(*result.report_pdf));
    }
    std::size_t reports = 0;
    const fs::path logs = fs::directory_iterator(own.processed())->path() / "logs";
    for (const auto& entry : fs::directory_iterator(logs))
      reports += entry.path().filename().string().starts_with("REPORT_") ? 1 : 0;
    EXPECT_EQ(reports, (c.html ? 1u : 0u) + (c.pdf ? 1u : 0u));
  }
}

// KELM_REPORT=off: no report, none named, none recorded.
TEST_F(JobReport, OffWritesNone) {
  testing_support::write_file(runtime.ingest() / "a.wav", "audio");
  setenv("KELM_REPORT", "off", 1);

  const JobResult result = result_of(run());

  EXPECT_EQ(result.ok, 1u);
  EXPECT_FALSE(result.report);
  for (const auto& entry : fs::directory_iterator(project() / "logs"))
    EXPECT_FALSE(entry.path().filename().string().starts_with("REPORT_")) << entry.path();
}

// A digest reads as the history writes it in every format: a C4 ID for c4, not
// the hex of its SHA-512.
TEST_F(JobReport, DigestsReadAsTheHistoryWritesThem) {
  testing_support::write_file(runtime.ingest() / "a.wav", "audio");
  setenv("KELM_HASH", "c4", 1);

  const JobResult result = result_of(run());

  ASSERT_TRUE(result.report);
  const std::vector<mhl::RecordedFile> recorded =
      mhl::recorded_files(mhl::check_history(project()).generations);
  const auto copy = std::ranges::find(recorded, fs::path("_AUDIO/a.wav"), &mhl::RecordedFile::path);
  ASSERT_NE(copy, recorded.end());
  const std::string c4 = copy->hashes.at(0).value;
  ASSERT_TRUE(c4.starts_with("c4")) << c4;
  const std::vector<std::string> file_rows = rows(read_file(*result.report), "file");
  ASSERT_EQ(file_rows.size(), 1u);
  // A digest this long may wrap, only between its groups of 16.
  std::string digest = cell(file_rows[0], "digest");
  for (std::size_t at = digest.find("<wbr>"); at != std::string::npos; at = digest.find("<wbr>")) {
    EXPECT_EQ(at % 16, 0u) << digest;
    digest.erase(at, 5);
  }
  EXPECT_EQ(digest, c4);
}

// A report that cannot be written fails nothing: the files are filed, the
// history is written, and the system log says why in one WARNING line.
TEST_F(JobReport, OneThatCannotBeWrittenFailsNothing) {
  testing_support::write_file(runtime.ingest() / "a.wav", "audio");
  // Every name the report could take in logs/ is held by a folder.
  const JobResult result = result_of(run_with_hooks(between_copy_and_move([&](const fs::path&) {
    for (const auto& entry : fs::directory_iterator(runtime.jobs_log_dir())) {
      const std::string log = entry.path().filename().string();  // JOB_<stamp>_<id>.log
      fs::create_directories(project() / "logs" /
                             ("REPORT_" + log.substr(4, log.size() - 8) + ".html"));
    }
  })));

  EXPECT_EQ(result.ok, 1u);
  EXPECT_EQ(result.fail, 0u);
  EXPECT_EQ(result.status, JobStatus::ok);
  EXPECT_TRUE(result.manifest);
  EXPECT_FALSE(result.report);
  int warnings = 0;
  for (const std::string& line : log_messages(runtime.system_log_dir() / "system.log")) {
    if (line.starts_with("[WARNING] [folders_module] JOB_REPORT_FAILED err=")) ++warnings;
  }
  EXPECT_EQ(warnings, 1);
}

// A media reader that crashes on one file costs that file its facts alone: the
// files after it are read by a fresh reader, and none is left unreaped.
TEST(JobReportPage, AReaderThatCrashesOnOneFileCostsThatRowAlone) {
  JobRuntime runtime;
  report::JobFacts job;
  for (const char* name : {"one.wav", "abort.wav", "two.wav"}) {
    const fs::path audio = runtime.root() / name;
    testing_support::ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.3", audio.string()});
    job.filed.push_back({name, audio, "_AUDIO", fs::file_size(audio), ""});
  }
  report::ReportOptions options;
  options.media_reader = SORVANE_FAULTY_MEDIA_READER_PATH;

  report::write_job_report(runtime.root() / "report.html", job, options);

  const std::vector<std::string> file_rows =
      rows(read_file(runtime.root() / "report.html"), "file");
  ASSERT_EQ(file_rows.size(), 3u);
  EXPECT_EQ(fact(file_rows[0], "sample-rate"), "44100");
  EXPECT_EQ(file_rows[1].find("class=\"f-"), std::string::npos);
  EXPECT_NE(file_rows[1].find("class=\"none\""), std::string::npos);
  EXPECT_EQ(fact(file_rows[2], "sample-rate"), "44100");
  EXPECT_TRUE(::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
}

// A media reader that cannot be started leaves every media row without facts; the
// report is still written, the system log says why in one WARNING line, and the
// job ends as it would have.
TEST_F(JobReport, AMediaReaderThatCannotStartCostsTheFactsAlone) {
  for (const char* name : {"one.wav", "two.wav"}) {
    testing_support::ffmpeg(
        {"-f", "lavfi", "-i", "sine=duration=0.3", (runtime.ingest() / name).string()});
  }
  const char* set = std::getenv("KELM_MEDIA_READER");
  const std::optional<std::string> program = set ? std::optional<std::string>(set) : std::nullopt;
  const fs::path missing = runtime.root() / "no-such-reader";
  setenv("KELM_MEDIA_READER", missing.c_str(), 1);

  const JobResult result = result_of(run());
  if (program) {
    setenv("KELM_MEDIA_READER", program->c_str(), 1);
  } else {
    unsetenv("KELM_MEDIA_READER");
  }

  EXPECT_EQ(result.status, JobStatus::ok);
  EXPECT_EQ(result.ok, 2u);
  ASSERT_TRUE(result.report);
  const std::vector<std::string> file_rows = rows(read_file(*result.report), "file");
  ASSERT_EQ(file_rows.size(), 2u);
  for (const std::string& row : file_rows) EXPECT_EQ(row.find("class=\"f-"), std::string::npos);
  std::vector<std::string> warnings;
  for (const std::string& line : log_messages(runtime.system_log_dir() / "system.log")) {
    if (line.starts_with("[WARNING]")) warnings.push_back(line);
  }
  EXPECT_EQ(warnings,
            std::vector<std::string>{"[WARNING] [folders_module] JOB_REPORT_MEDIA_READER_FAILED "
                                     "reason=cannot start the media reader " +
                                     missing.string() + ": No such file or directory"});
}

// Past the cap, files get no thumbnail (their facts are still read) and the page
// says so.
TEST(JobReportPage, ThumbnailsStopAtTheCapAndThePageSaysSo) {
  JobRuntime runtime;
  report::JobFacts job;
  for (const char* name : {"one.jpg", "two.jpg"}) {
    const fs::path image = runtime.root() / name;
    testing_support::ffmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=200x100", "-frames:v", "1", image.string()});
    job.filed.push_back({name, image, "_IMAGES", fs::file_size(image), ""});
  }
  report::ReportOptions options;
  options.thumbnail_cap = 1;

  report::write_job_report(runtime.root() / "report.html", job, options);

  const std::string page = read_file(runtime.root() / "report.html");
  const std::vector<std::string> file_rows = rows(page, "file");
  ASSERT_EQ(file_rows.size(), 2u);
  EXPECT_NE(file_rows[0].find("<img"), std::string::npos);
  EXPECT_EQ(file_rows[1].find("<img"), std::string::npos);
  EXPECT_EQ(fact(file_rows[1], "size"), "200x100");
  EXPECT_NE(page.find("class=\"note cap\""), std::string::npos);
}

// A still sequence past the cap: its frames' sizes come from their headers alone
// (the second frame is a header with no picture behind it), and no frame rate is
// made up for them.
TEST(JobReportPage, FramesPastTheCapTakeTheirSizeFromTheHeader) {
  JobRuntime runtime;
  report::JobFacts job;
  const fs::path first = runtime.root() / "shot_0001.dpx";
  testing_support::ffmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", first.string()});
  const fs::path second = runtime.root() / "shot_0002.dpx";
  testing_support::dpx_header_file(second, 4096, 1716, true);
  for (const fs::path& frame : {first, second}) {
    job.filed.push_back({frame.filename(), frame, "_VIDEOS", fs::file_size(frame), ""});
  }
  report::ReportOptions options;
  options.thumbnail_cap = 1;

  report::write_job_report(runtime.root() / "report.html", job, options);

  const std::vector<std::string> file_rows =
      rows(read_file(runtime.root() / "report.html"), "file");
  ASSERT_EQ(file_rows.size(), 2u);
  EXPECT_NE(file_rows[0].find("<img"), std::string::npos);
  EXPECT_EQ(fact(file_rows[0], "size"), "64x48");
  EXPECT_EQ(file_rows[1].find("<img"), std::string::npos);
  EXPECT_EQ(fact(file_rows[1], "size"), "4096x1716");
  EXPECT_EQ(fact(file_rows[1], "codec"), "dpx");
  EXPECT_EQ(file_rows[1].find("f-rate"), std::string::npos);
}

// Reading the copies for the report leaves their access times as the job made
// them (the originals'), on a disk file system and on a tmpfs alike: a clip, a
// picture, a camera raw that LibRaw opens itself, and a .mov no decoder reads.
class ReportKeepsAccessTimes : public ::testing::TestWithParam<const char*> {};

TEST_P(ReportKeepsAccessTimes, OfEveryCopyItReads) {
  std::optional<testing_support::FastTempDir> tmpfs;
  fs::path base = fs::temp_directory_path();
  if (std::string(GetParam()) == "tmpfs") base = tmpfs.emplace().path();
  JobRuntime runtime(base);
  testing_support::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "1", "-c:v",
                           "libx264", (runtime.ingest() / "clip.mov").string()});
  testing_support::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=400x300", "-frames:v", "1",
                           (runtime.ingest() / "still.jpg").string()});
  testing_support::random_bytes_file(runtime.ingest() / "noise.mov", 4096, 7);
  testing_support::random_bytes_file(runtime.ingest() / "noise.dng", 4096, 8);
  const timespec old_times[2] = {{978'307'200, 0}, {978'307'200, 0}};  // 2001-01-01
  for (const char* name : {"clip.mov", "still.jpg", "noise.mov", "noise.dng"}) {
    ASSERT_EQ(::utimensat(AT_FDCWD, (runtime.ingest() / name).c_str(), old_times, 0), 0) << name;
  }

  const JobResult result = result_of(run());

  ASSERT_EQ(result.ok, 4u);
  ASSERT_TRUE(result.report);
  const fs::path project = fs::directory_iterator(runtime.processed())->path();
  for (const char* copy :
       {"_VIDEOS/clip.mov", "_IMAGES/still.jpg", "_VIDEOS/noise.mov", "_RAW/noise.dng"}) {
    struct stat status {};
    ASSERT_EQ(::stat((project / copy).c_str(), &status), 0) << copy;
    EXPECT_EQ(status.st_atim.tv_sec, 978'307'200) << copy;
  }
  const std::string page = read_file(*result.report);
  EXPECT_NE(page.find("<img"), std::string::npos);  // the clip and the picture were read
}

INSTANTIATE_TEST_SUITE_P(FileSystems, ReportKeepsAccessTimes,
                         ::testing::Values("temp_directory", "tmpfs"));

}  // namespace
}  // namespace sorvane
