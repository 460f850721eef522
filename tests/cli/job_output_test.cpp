/*
 * Runs the command line program as a child process and checks what one batch reports: the JSON
 * object or text summary on stdout, the exit status, the error text on stderr and the files left
 * on disk. A test seeds the ingest folder, runs the program once, then compares the reported paths
 * and figures with the tree. Each test gets its own runtime folder from the fixture, so no state
 * passes from one to the next. A parameterized fixture built on it covers batches that are refused
 * before anything is filed.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "cli_runner.hpp"

namespace sorvane::testing_support {
namespace {

// Collects the top-level keys only. Comparing the whole set by equality makes an extra key fail
// the test just as a missing one does, while the order of keys plays no part.
std::set<std::string> keys_of(const nlohmann::json& object) {
  std::set<std::string> keys;
  for (const auto& item : object.items()) keys.insert(item.key());
  return keys;
}

// The type is tested first because get<std::string>() throws on any other type. regex_match has to
// match the whole value, so "0123456789" passes but eleven digits or an upper-case "A" do not.
bool is_short_hex(const nlohmann::json& value) {
  return value.is_string() &&
         std::regex_match(value.get<std::string>(), std::regex("[0-9a-f]{10}"));
}

class JobOutput : public ::testing::Test {
 protected:
  TempRuntime runtime;
};

TEST_F(JobOutput, FiledBatchGivesEveryKeyWithItsTypeAndExitZero) {
  testing_support::write_file(runtime.ingest() / "A001.MOV", "video");
  testing_support::write_file(runtime.ingest() / "notes.txt", "text");

  const ProcessResult result =
      run_cli(runtime.root(), {"--cli", "--json", "--client", "Acme Films"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const nlohmann::json json = parse_json_output(result);

  EXPECT_EQ(keys_of(json),
            (std::set<std::string>{"status", "ok", "fail", "exec_id", "batch_hash", "project_root",
                                   "job_log", "manifest", "report", "report_pdf", "seconds",
                                   "bytes", "bytes_per_second"}));
  EXPECT_EQ(json["status"], "OK");
  // The type needs its own check: nlohmann::json compares numbers by value across types, so a
  // count written as 2.0 would still equal 2.
  EXPECT_TRUE(json["ok"].is_number_unsigned());
  EXPECT_EQ(json["ok"], 2);
  EXPECT_TRUE(json["fail"].is_number_unsigned());
  EXPECT_EQ(json["fail"], 0);
  EXPECT_TRUE(is_short_hex(json["exec_id"]));
  EXPECT_TRUE(is_short_hex(json["batch_hash"]));
  ASSERT_TRUE(json["project_root"].is_string());
  const std::filesystem::path project = json["project_root"].get<std::string>();
  // rfind with position 0 looks at the start only, so this is a "begins with" test. The space in
  // the client name has become an underscore, and the end of the folder name is left open.
  EXPECT_EQ(project.filename().string().rfind("Acme_Films_PROJECT_", 0), 0u) << project;
  EXPECT_TRUE(std::filesystem::exists(project / "_VIDEOS/A001.MOV"));
  EXPECT_TRUE(std::filesystem::exists(project / "__FILES_BACKUP/notes.txt"));
  EXPECT_TRUE(std::filesystem::is_empty(runtime.ingest()));
  ASSERT_TRUE(json["report"].is_string());
  const std::filesystem::path report = json["report"].get<std::string>();
  EXPECT_EQ(report.parent_path(), project / "logs");
  EXPECT_TRUE(std::filesystem::is_regular_file(report));
  // The figures of the filing, as the report shows them (its data-value unrounded).
  EXPECT_EQ(json["bytes"], 9);
  ASSERT_TRUE(json["seconds"].is_number_float());
  const double seconds = json["seconds"].get<double>();
  EXPECT_GT(seconds, 0.0);
  EXPECT_LT(seconds, 60.0);
  const std::string page = read_file(report);
  // Cuts one figure out of the HTML: for class="total bytes" data-value="9" it returns 9, the text
  // up to the next quote. The attributes must stand in just this order and spacing. A missing box
  // gives "no box bytes", which then shows in the failed comparison.
  const auto figure = [&](const std::string& box) {
    const std::string open = "class=\"total " + box + "\" data-value=\"";
    const std::size_t at = page.find(open);
    if (at == std::string::npos) return std::string("no box ") + box;
    return page.substr(at + open.size(), page.find('"', at + open.size()) - at - open.size());
  };
  EXPECT_NEAR(std::stod(figure("duration")), seconds, 1e-6);
  EXPECT_EQ(figure("bytes"), "9");
  EXPECT_EQ(figure("throughput"), std::to_string(json["bytes_per_second"].get<std::uint64_t>()));
  // Works the rate out again from the reported seconds. The time is raised to at least 0.001 s, so
  // a very short job gives at most 9000, and the cast drops the fraction: 0.7 s gives 12, not 13.
  EXPECT_EQ(json["bytes_per_second"].get<std::uint64_t>(),
            static_cast<std::uint64_t>(9 / std::max(seconds, 0.001)));
  EXPECT_TRUE(std::filesystem::exists(json["job_log"].get<std::string>()));
  EXPECT_NE(read_file(runtime.system_log()).find("===== EXECUTION: RUN ====="), std::string::npos);
}

struct RefusedCase {
  const char* name;
  bool with_sub_folder;
  const char* status;
  int exit_code;
  const char* code_on_stderr;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusedCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedBatch : public JobOutput, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedBatch, GivesOnlyStatusExecIdAndJobLog) {
  const RefusedCase& c = GetParam();
  if (c.with_sub_folder) {
    // The file beside the sub folder shows that the whole batch is refused: it must still be in
    // ingest at the end. The other case adds nothing, so ingest stays empty.
    std::filesystem::create_directory(runtime.ingest() / "day2");
    testing_support::write_file(runtime.ingest() / "A001.MOV", "video");
  }

  const ProcessResult result = run_cli(runtime.root(), {"--cli", "--json"});
  EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
  const nlohmann::json json = parse_json_output(result);

  EXPECT_EQ(keys_of(json), (std::set<std::string>{"status", "exec_id", "job_log"}));
  EXPECT_EQ(json["status"], c.status);
  EXPECT_TRUE(is_short_hex(json["exec_id"]));
  EXPECT_TRUE(std::filesystem::exists(json["job_log"].get<std::string>()));
  EXPECT_TRUE(std::filesystem::is_empty(runtime.processed()));
  EXPECT_NE(result.err.find(c.code_on_stderr), std::string::npos) << result.err;
  if (c.with_sub_folder) {
    EXPECT_TRUE(std::filesystem::exists(runtime.ingest() / "A001.MOV"));
  }
}

// The last argument turns each name into the end of the test's name, such as
// Outcomes/RefusedBatch.GivesOnlyStatusExecIdAndJobLog/Empty. Names must therefore be unique and
// hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Outcomes, RefusedBatch,
                         ::testing::Values(RefusedCase{"Empty", false, "NOFILES", 4,
                                                       "ERR_NO_FILES_IN_INGEST"},
                                           RefusedCase{"Blocked", true, "INGEST_FOLDERS_BLOCKED", 3,
                                                       "ERR_INGEST_HAS_FOLDERS"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobOutput, HumanSummaryNamesStatusCountsAndPaths) {
  testing_support::write_file(runtime.ingest() / "A001.MOV", "video");

  const ProcessResult result = run_cli(runtime.root(), {"--cli"});

  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::filesystem::path project = only_project_folder(runtime.processed());
  EXPECT_EQ(
      result.out.rfind(
          "status: OK\nok: 1\nfail: 0\nproject folder: " + project.string() + "\njob log: ", 0),
      0u)
      << result.out;
}

TEST_F(JobOutput, WithoutTagOptionsTheEnvironmentTagsNameTheFolder) {
  testing_support::write_file(runtime.ingest() / "A001.MOV", "video");

  // Both tags get underscores for spaces, but only the one from the environment is put in upper
  // case; the --project value keeps its own.
  const ProcessResult result = run_process(
      cli_command({"--cli", "--json", "--project", "spot 30s"}),
      child_environment({"KELM_RUNTIME=" + runtime.root().string(), "KELM_CLIENT_TAG=acme films"}));

  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string folder = only_project_folder(runtime.processed()).filename().string();
  EXPECT_EQ(folder.rfind("ACME_FILMS_spot_30s_", 0), 0u) << folder;
}

TEST_F(JobOutput, FailureThatEscapesTheJobIsReportedAndExitsFive) {
  testing_support::write_file(runtime.ingest() / "A001.MOV", "video");
  // A regular file where a directory is needed makes the job fail whatever rights the user running
  // the tests has, which taking away permissions would not do for root.
  testing_support::write_file(runtime.root() / "90_LOGS/jobs",
                              "a file where the job log folder goes");

  const ProcessResult result = run_cli(runtime.root(), {"--cli", "--json"});

  EXPECT_EQ(result.exit_code, 5);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("ERR_RUN_FAILED"), std::string::npos) << result.err;
  const auto lines = read_lines(runtime.error_report());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(log_line_body(lines[0]).rfind("[ERROR] [ui_controller] ERR_RUN_FAILED exception=", 0),
            0u)
      << lines[0];
  EXPECT_TRUE(std::filesystem::exists(runtime.ingest() / "A001.MOV"));
}

TEST_F(JobOutput, NonUtf8PathsStillGiveValidJson) {
  // A lone 0xE9 byte is not valid UTF-8, and JSON text must be. The output carries U+FFFD (EF BF
  // BD) in its place, so the reported path no longer names the real folder and the last check uses
  // root instead.
  const std::filesystem::path root = runtime.root() / "caf\xe9";
  testing_support::write_file(root / "00_INGEST" / "\xff\xfe.mov", "video");

  const ProcessResult result = run_cli(root, {"--cli", "--json"});

  ASSERT_EQ(result.exit_code, 0) << result.err;
  const nlohmann::json json = parse_json_output(result);
  EXPECT_EQ(json["ok"], 1);
  EXPECT_NE(json["project_root"].get<std::string>().find("caf\xEF\xBF\xBD"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(root / "00_INGEST"));
}

}  // namespace
}  // namespace sorvane::testing_support
