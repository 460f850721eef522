/*
 * Checks the guard that keeps the command line program from filing anything unless --cli is given.
 * Each test runs the program as a child process and looks at its exit status, its output streams
 * or the error report. Without --cli the refusal wins over any complaint about the arguments,
 * while with it a bad option is an ordinary usage error. Help and version answer without the flag.
 */
#include <gtest/gtest.h>

#include "cli_runner.hpp"

namespace sorvane::testing_support {
namespace {

// Tests compare all of stderr with this text, so a changed word, an extra line or a lost final
// line break fails them.
constexpr const char* REFUSAL =
    "ERR_CLI_REQUIRES_EXPLICIT_FLAG - Execucao bloqueada\n"
    "Este launcher tecnico exige confirmacao explicita (--cli) para executar.\n";

class LauncherGuard : public ::testing::Test {
 protected:
  TempRuntime runtime;
};

TEST_F(LauncherGuard, RefusesWithoutCliFlagAndReportsTheArguments) {
  testing_support::write_file(runtime.ingest() / "A001.MOV", "video");

  const ProcessResult result = run_cli(runtime.root(), {"--json", "--client", "Acme Films"});

  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err, REFUSAL);
  EXPECT_EQ(result.out, "");
  const auto lines = read_lines(runtime.error_report());
  ASSERT_EQ(lines.size(), 1u);
  // The arguments are joined by single spaces without quotes or the program name, so "Acme Films"
  // looks the same here as two arguments would.
  EXPECT_EQ(log_line_body(lines[0]),
            "[ERROR] [cli] ERR_CLI_REQUIRES_EXPLICIT_FLAG rule=explicit_cli_flag_required "
            "argv=--json --client Acme Films");
  EXPECT_TRUE(std::filesystem::exists(runtime.ingest() / "A001.MOV"));
  EXPECT_TRUE(std::filesystem::is_empty(runtime.processed()));
}

TEST_F(LauncherGuard, RefusesBadArgumentsWithoutCliFlagTheSameWay) {
  const ProcessResult result = run_cli(runtime.root(), {"--no-such-option"});

  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err, REFUSAL);
  EXPECT_EQ(read_lines(runtime.error_report()).size(), 1u);
}

TEST_F(LauncherGuard, ArgumentWithLineBreakStaysOneReportLine) {
  // The report is read line by line, so a raw line break copied from the argument would split the
  // entry and make the count below 2.
  const ProcessResult result = run_cli(runtime.root(), {"--client", "a\nb\r[ERROR] forged"});

  EXPECT_EQ(result.exit_code, 2);
  const auto lines = read_lines(runtime.error_report());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(log_line_body(lines[0]), "<bad time stamp>");
}

TEST_F(LauncherGuard, UsageErrorWithCliFlagExitsTwoAndFilesNothing) {
  testing_support::write_file(runtime.ingest() / "A001.MOV", "video");

  const ProcessResult result = run_cli(runtime.root(), {"--cli", "--no-such-option"});

  EXPECT_EQ(result.exit_code, 2);
  // Usage errors and the refusal share exit status 2; only the text on stderr tells them apart.
  EXPECT_NE(result.err, REFUSAL);
  EXPECT_NE(result.err.find("no-such-option"), std::string::npos) << result.err;
  EXPECT_TRUE(std::filesystem::exists(runtime.ingest() / "A001.MOV"));
}

TEST_F(LauncherGuard, HelpAndVersionAnswerWithoutCliFlag) {
  const ProcessResult version = run_cli(runtime.root(), {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_NE(version.out.find("v0-lite"), std::string::npos) << version.out;

  const ProcessResult help = run_cli(runtime.root(), {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--dry-run"), std::string::npos) << help.out;
  // The line breaks inside these parts pin rows to the start of a line and to their neighbours:
  // 130 must be the last row before the --verify heading.
  for (const char* line :
       {"Exit status:\n  0    status OK, every file filed",
        "\n  5    the job failed (ERR_RUN_FAILED in 90_LOGS/system/error.log, or a drive",
        "\n  130  interrupted by SIGINT or SIGTERM\n--verify:\n",
        "\n  21   files are not in the history\n",
        "\n  33   a generation named in the chain is missing"}) {
    EXPECT_NE(help.out.find(line), std::string::npos) << line << "\n" << help.out;
  }

  EXPECT_FALSE(std::filesystem::exists(runtime.error_report()));
}

}  // namespace
}  // namespace sorvane::testing_support
