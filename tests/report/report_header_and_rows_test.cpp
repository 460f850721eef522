#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "report/job_report.hpp"
#include "support/child_process.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

// What the page and the PDF say of a job beyond its files' media: the mirror
// folders in the header, and each row's name, digest and sender's-list mark.
namespace sorvane::report {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// The text pdftotext finds in pdf; fails the test when it cannot read it.
std::string pdf_text(const fs::path& pdf) {
  const testing_support::ProcessResult ran =
      testing_support::run_process({"pdftotext", "-enc", "UTF-8", "-layout", pdf.string(), "-"},
                                   testing_support::child_environment({}));
  EXPECT_EQ(ran.exit_code, 0) << "pdftotext (is poppler-utils installed?): " << ran.err;
  return ran.out;
}

JobFacts small_job(const fs::path& folder) {
  JobFacts job;
  job.project_root = folder / "Acme_Spring_240501_1403";
  job.version = "test";
  job.hash_format = "xxh64";
  job.filed = FiledFiles(folder);
  return job;
}

struct Written {
  std::string page;
  std::string pdf;
};

Written write_both(const fs::path& folder, const JobFacts& job, const std::string& lang) {
  ReportOptions options;
  options.lang = lang;
  const ReportFiles files{folder / ("report_" + lang + ".html"),
                          folder / ("report_" + lang + ".pdf")};
  write_job_report(files, job, options);
  return {testing_support::read_file(*files.html), pdf_text(*files.pdf)};
}

// The batch's mirror folders, one line in the header naming each, in the
// interface's language; none without mirrors.
TEST(ReportHeader, NamesTheMirrorFoldersInTheInterfacesLanguage) {
  const TempDir dir;
  JobFacts job = small_job(dir.path());
  job.filed.push_back({"a.txt", "a.txt", "_FILES", 10, "9f3a1c0e5b7d2468"});
  const Written bare = write_both(dir.path(), job, "en_US");
  EXPECT_EQ(bare.page.find("Mirrors"), std::string::npos);
  EXPECT_EQ(bare.pdf.find("Mirrors"), std::string::npos);

  job.mirrors = {"/media/shuttle_a/Acme_Spring_240501_1403", "/media/b&c/Acme_Spring_240501_1403"};
  const struct {
    const char* lang;
    const char* label;
  } cases[] = {{"en_US", "Mirrors"}, {"pt_BR", "Espelhos"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    const Written written = write_both(dir.path(), job, c.lang);
    EXPECT_NE(written.page.find(std::string("<dt>") + c.label +
                                "</dt><dd>/media/shuttle_a/Acme_Spring_240501_1403<br>"
                                "/media/b&amp;c/Acme_Spring_240501_1403</dd>"),
              std::string::npos);
    const std::size_t label = written.pdf.find(c.label);
    ASSERT_NE(label, std::string::npos) << written.pdf;
    const std::size_t first = written.pdf.find("/media/shuttle_a/Acme_Spring_240501_1403", label);
    EXPECT_NE(first, std::string::npos) << written.pdf;
    EXPECT_NE(written.pdf.find("/media/b&c/Acme_Spring_240501_1403", first), std::string::npos)
        << written.pdf;
  }
}

// Every row of the PDF holds its file's name, its digest whole and, with a
// sender's list, its mark; in the batch's order.
TEST(ReportPdfRows, HoldEveryNameDigestAndSendersMarkInOrder) {
  const TempDir dir;
  JobFacts job = small_job(dir.path());
  job.sender = SenderSummary{1, 2};
  const struct {
    const char* name;
    const char* digest;
    SenderMark mark;
    const char* shown;
  } rows[] = {
      {"A001_C001_0501XY.mov", "9f3a1c0e5b7d2468", SenderMark::matched, "matched"},
      {"cena a\xc3\xa7\xc3\xa3o & <corte>.wav", "00ff11ee22dd33cc", SenderMark::unlisted,
       "not listed"},
      {"notes.txt", "a1b2c3d4e5f60718", SenderMark::none, nullptr},
      // A digest longer than a line (a C4 ID) comes whole, wrapped at its groups.
      {"still.jpg",
       "c45XyDwWmrPQwJPdULBhma6LGNaLghKtN7R7vhwd7RBBz4dR6cKjH6J7kXPrRZxAhDJNGEDbW9iL7eLfSRDUuJLvM2",
       SenderMark::matched, "matched"},
  };
  for (const auto& row : rows)
    job.filed.push_back({row.name, row.name, "_FILES", 4096, row.digest, row.mark});

  const Written written = write_both(dir.path(), job, "en_US");

  std::size_t at = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t name = written.pdf.find(row.name, at);
    ASSERT_NE(name, std::string::npos) << written.pdf;
    const std::string digest = row.digest;
    std::size_t digest_at = name;
    for (std::size_t group = 0; group < digest.size(); group += 16) {
      digest_at = written.pdf.find(digest.substr(group, 16), digest_at);
      ASSERT_NE(digest_at, std::string::npos) << written.pdf;
    }
    const std::size_t next_row = &row == &rows[std::size(rows) - 1]
                                     ? std::string::npos
                                     : written.pdf.find((&row + 1)->name, name);
    const std::string block = written.pdf.substr(name, next_row - name);
    if (row.shown != nullptr) {
      EXPECT_NE(block.find(std::string("Sender's list: ") + row.shown), std::string::npos) << block;
    } else {
      EXPECT_EQ(block.find("Sender's list"), std::string::npos) << block;
    }
    at = name;
  }
}

}  // namespace
}  // namespace sorvane::report
