#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/job_report.hpp"
#include "support/child_process.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

// The page as a browser lays it out: printed on A4 and on a phone 390 pixels wide.
namespace sorvane::report {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

const std::vector<std::string> DIGESTS = {"9f3a1c0e5b7d2468", "00ff11ee22dd33cc",
                                          "a1b2c3d4e5f60718"};
const std::vector<std::string> NAMES = {"A001_C099_20240501_take_nine_of_the_long_scene.mov",
                                        "interview.wav", "notes about the shoot.txt"};

// A report of three files with digests, no media read (their categories hold none).
fs::path sample_report(const fs::path& folder) {
  JobFacts job;
  job.project_root = folder / "Acme_Films_Spring_Campaign_240501_1403";
  job.client = "Acme_Films";
  job.project = "Spring_Campaign";
  job.start = 1714582980;
  job.end = 1714583000;
  job.seconds = 19.6;
  job.version = "test";
  job.hash_format = "xxh64";
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    job.filed.push_back({NAMES[i], NAMES[i], "_FILES", 1'234'567 * (i + 1), DIGESTS[i]});
  }
  job.failed.push_back({"refused_clip_with_a_long_name.mov", "no_space_on_device"});
  const fs::path page = folder / "report.html";
  write_job_report(page, job);
  return page;
}

// Headless Chromium on page with args; its standard output. Fails the test loudly
// when the browser is missing.
std::string chromium(const fs::path& folder, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"chromium",
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-sandbox",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + (folder / "profile").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  const testing_support::ProcessResult ran =
      testing_support::run_process(argv, testing_support::child_environment({}));
  EXPECT_EQ(ran.exit_code, 0) << "chromium (is the chromium package installed?): " << ran.err;
  return ran.out;
}

// Printed on A4, every digest stands whole on one line of the paper, and so does
// every name (the longest wraps at a space or not at all).
TEST(ReportPage, PrintedOnA4NoDigestBreaks) {
  TempDir folder;
  const fs::path page = sample_report(folder.path());
  const fs::path pdf = folder.path() / "printed.pdf";
  chromium(folder.path(),
           {"--print-to-pdf=" + pdf.string(), "--no-pdf-header-footer", "file://" + page.string()});
  const testing_support::ProcessResult info = testing_support::run_process(
      {"pdfinfo", pdf.string()}, testing_support::child_environment({}));
  EXPECT_NE(info.out.find("(A4)"), std::string::npos) << info.out;
  const testing_support::ProcessResult text = testing_support::run_process(
      {"pdftotext", "-layout", pdf.string(), "-"}, testing_support::child_environment({}));
  ASSERT_EQ(text.exit_code, 0) << text.err;
  for (const std::string& digest : DIGESTS) {
    EXPECT_NE(text.out.find(digest), std::string::npos) << digest << " broken in:\n" << text.out;
  }
  EXPECT_NE(text.out.find("no_space_on_device"), std::string::npos) << text.out;
}

// On a phone, each digest is one line and every value of a file or a failure
// shows its column's name: a script added to a copy of the page measures it, in
// a frame 390 pixels wide (a headless window is at least 500).
TEST(ReportPage, OnAPhoneEveryValueIsLabelledAndNoDigestBreaks) {
  TempDir folder;
  const fs::path page = sample_report(folder.path());
  std::string html = testing_support::read_file(page);
  const std::string script = R"(<script>
window.addEventListener('load', () => {
  const found = [];
  for (const cell of document.querySelectorAll('td.digest')) {
    const range = document.createRange();
    range.selectNodeContents(cell);
    const lines = new Set([...range.getClientRects()].map(r => Math.round(r.top)));
    found.push('digest ' + cell.textContent + ' lines=' + lines.size);
  }
  for (const cell of document.querySelectorAll('tr.file td, tr.failure td')) {
    if (cell.classList.contains('thumb')) continue;
    const label = getComputedStyle(cell, '::before').content;
    found.push('label ' + cell.className + ' ' + (label && label !== 'none' ? 'shown' : 'missing'));
  }
  found.push('width ' + document.documentElement.clientWidth);
  const out = parent.document.createElement('pre');
  out.id = 'measured';
  out.textContent = found.join('\n');
  parent.document.body.appendChild(out);
});
</script></body>)";
  html.replace(html.rfind("</body>"), 7, script);
  std::string framed;
  for (const char c : html) {
    if (c == '&') {
      framed += "&amp;";
    } else if (c == '"') {
      framed += "&quot;";
    } else {
      framed += c;
    }
  }
  const fs::path measured_page = folder.path() / "phone.html";
  std::ofstream(measured_page) << "<!DOCTYPE html><html><body style=\"margin:0\"><iframe "
                                  "style=\"width:390px;height:844px;border:0\" srcdoc=\""
                               << framed << "\"></iframe></body></html>";

  const std::string dom =
      chromium(folder.path(), {"--window-size=390,844", "--dump-dom", "--virtual-time-budget=2000",
                               "file://" + measured_page.string()});
  const std::size_t at = dom.find("<pre id=\"measured\">");
  ASSERT_NE(at, std::string::npos) << dom.substr(0, 400);
  std::istringstream lines(dom.substr(at + 19, dom.find("</pre>", at) - at - 19));
  std::string line;
  int digests = 0;
  int labels = 0;
  while (std::getline(lines, line)) {
    if (line.starts_with("digest ")) {
      ++digests;
      EXPECT_TRUE(line.ends_with(" lines=1")) << line;
    } else if (line.starts_with("label ")) {
      ++labels;
      EXPECT_TRUE(line.ends_with(" shown")) << line;
    } else {
      ASSERT_TRUE(line.starts_with("width ")) << line;
      EXPECT_LE(std::stoi(line.substr(6)), 390);  // less its scroll bar
    }
  }
  EXPECT_EQ(digests, 3);
  EXPECT_EQ(labels, 3 * 5 + 3);  // five values a file, three a failure
}

}  // namespace
}  // namespace sorvane::report
