/*
 * Follows the client and project tags from typed text to the places that use them. normalize_tag
 * cleans one value or gives a fallback; apply_ui_tags_to_runtime cleans both, then sets the
 * environment, the current settings record and the job settings, and logs the result.
 * project_folder_preview shows the folder name such tags lead to. scan_folder_names, tested last,
 * turns a blocked scan into a short list of names.
 */
#include "front/tags.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "core/settings.hpp"
#include "folders/job_settings.hpp"
#include "support/job_runtime.hpp"

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using testing_support::JobRuntime;

struct TagCase {
  const char* value;
  const char* expected;
};

// Shows the expected text, which is plain ASCII in every row, instead of the raw value.
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.expected; }

class NormalizeTag : public ::testing::TestWithParam<TagCase> {};

TEST_P(NormalizeTag, CleansLikeTheFrontEnd) {
  EXPECT_EQ(normalize_tag(std::string_view(GetParam().value), "FALLBACK"), GetParam().expected);
}

// "a -!- b" loses the '!' and the run of blanks and dashes becomes one underscore. Accented
// letters fall back to their base letter and the fi ligature becomes two letters, but the sharp s
// has no such form and vanishes. The \x65 and \x35 are a plain e and 5, written as escapes because
// the hex escape before them would otherwise take them in.
INSTANTIATE_TEST_SUITE_P(
    Table, NormalizeTag,
    ::testing::Values(TagCase{"Acme Films", "Acme_Films"}, TagCase{"  spot 30s \t", "spot_30s"},
                      TagCase{"S\xC3\xA3o Paulo", "Sao_Paulo"},
                      TagCase{"A\xC3\xA7\xC3\xA3o\xE2\x80\x94Nova", "AcaoNova"},
                      TagCase{"a -!- b", "a_b"}, TagCase{"a\tb", "ab"}, TagCase{"...", "FALLBACK"},
                      TagCase{"", "FALLBACK"},
                      TagCase{" \xE3\x80\x80 ", "FALLBACK"},  // ideographic space only
                      TagCase{"\xEF\xAC\x81le \xE2\x84\x96\x35", "file_No5"},
                      TagCase{"stra\xC3\x9F\x65", "strae"}, TagCase{"_x_", "x"},
                      TagCase{"a._-b", "a_b"}, TagCase{"a/../b", "a_b"},
                      TagCase{"caf\xE9", "caf"}));  // a byte that is not UTF-8 falls away

TEST(NormalizeTagLength, KeepsLongTagsWhole) {
  // Eighty characters come back uncut: the cleaning sets no limit at this length.
  const std::string eighty(80, 'x');
  EXPECT_EQ(normalize_tag(std::string_view(eighty), "F"), eighty);
  EXPECT_EQ(normalize_tag(std::nullopt, "PROJECT"), "PROJECT");
}

TEST(ApplyUiTags, ReachesEnvironmentRecordsAndLog) {
  JobRuntime runtime;
  // The empty project takes its fallback, and it is "PROJECT" that must reach the environment and
  // the records, not an empty string.
  const AppliedTags tags = apply_ui_tags_to_runtime(" Acme Films ", "");

  EXPECT_EQ(tags.client, "Acme_Films");
  EXPECT_EQ(tags.project, "PROJECT");
  EXPECT_STREQ(std::getenv("KELM_CLIENT_TAG"), "Acme_Films");
  EXPECT_STREQ(std::getenv("KELM_PROJECT_TAG"), "PROJECT");
  EXPECT_EQ(settings()->client_tag, "Acme_Films");
  EXPECT_EQ(job_settings().tags(),
            std::make_pair(std::string("Acme_Films"), std::string("PROJECT")));

  // The next reload gives the current record the settings-rule form; the job
  // module keeps the front end's form.
  reload_settings();
  EXPECT_EQ(settings()->client_tag, "ACME_FILMS");
  EXPECT_EQ(job_settings().tags().first, "Acme_Films");

  // Only the last line is compared, as other lines may come before it in the system log.
  const auto lines = testing_support::read_lines(runtime.system_log());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(testing_support::log_line_body(lines.back()),
            "[INFO] [ui_controller] TAGS_APPLIED client=Acme_Films project=PROJECT source=ui");
}

TEST(ApplyUiTags, BrokenRuntimeTreeDoesNotStopTheTags) {
  JobRuntime runtime;
  fs::remove_all(runtime.ingest());
  // With a plain file at this path the runtime folders cannot be made. The tags must still reach
  // both the job settings and the current record.
  testing_support::write_file(runtime.ingest(), "a file where 00_INGEST belongs");

  const AppliedTags tags = apply_ui_tags_to_runtime("Acme", "Spot");
  EXPECT_EQ(job_settings().tags(), std::make_pair(tags.client, tags.project));
  EXPECT_EQ(settings()->project_tag, "Spot");
}

TEST(ProjectFolderPreview, UsesCleanedTagsAndTheMinute) {
  // The stamp comes from the clock, so only its shape is checked: six digits, an underscore and
  // four more.
  EXPECT_TRUE(std::regex_match(project_folder_preview("Acme", ""),
                               std::regex(R"(Acme_PROJECT_\d{6}_\d{4})")));
  EXPECT_TRUE(std::regex_match(project_folder_preview("S\xC3\xA3o Paulo", "spot 30s"),
                               std::regex(R"(Sao_Paulo_spot_30s_\d{6}_\d{4})")));
}

// Builds a blocked result by hand, so names such as "   " can be tried without creating folders.
ScanResult blocked_by(std::initializer_list<const char*> names) {
  ScanResult result;
  result.blocked = true;
  for (const char* name : names) result.folders.push_back(fs::path("/rt/00_INGEST") / name);
  return result;
}

TEST(ScanFolderNames, NamesTheFirstTenFolders) {
  // Names are trimmed and blank ones skipped. In the next check twelve folders give the first ten
  // in the order of the scan, with no sorting: "10" stays after "9".
  EXPECT_EQ(scan_folder_names(blocked_by({"a", " b ", "   ", "c"})), "a,b,c");
  EXPECT_EQ(scan_folder_names(
                blocked_by({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"})),
            "1,2,3,4,5,6,7,8,9,10");
  // A list with no usable name, and below a result without folders, both give "unknown", so the
  // text is not empty.
  EXPECT_EQ(scan_folder_names(blocked_by({" ", "\t"})), "unknown");
  ScanResult files;
  files.files = FileList("/rt/00_INGEST");
  files.files.push_back("a.mov");
  EXPECT_EQ(scan_folder_names(files), "unknown");
}

}  // namespace
}  // namespace sorvane
