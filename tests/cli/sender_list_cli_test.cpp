#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_runner.hpp"
#include "support/file_contents.hpp"
#include "support/temp_runtime.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;

// A delivery with its list, one file damaged and one not listed: --json gives the
// counts, the run counts as partly failed, and the folder it filed verifies.
TEST(SenderListCli, JsonGivesTheCountsAndTheFiledFolderVerifies) {
  TempRuntime runtime;
  write_file(runtime.ingest() / "A001.MOV", "video");
  write_file(runtime.ingest() / "A002.MOV", "video 2");
  write_file(runtime.ingest() / "notes.txt", "text");
  // md5 of "video" and of "other"; the second file arrived otherwise.
  write_file(runtime.ingest() / "checksums.md5",
             "421b47ffd946ca083b65cd668c6b17e6 *A001.MOV\r\n"
             "795f3202b17cb6bc3d4b771d8c6c9eaf *A002.MOV\r\n");

  const ProcessResult result = run_cli(runtime.root(), {"--cli", "--json"});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  const nlohmann::json json = parse_json_output(result);
  EXPECT_EQ(json["sender_lists"], nlohmann::json({{"lists", 1},
                                                  {"files", 3},
                                                  {"matched", 1},
                                                  {"mismatched", 1},
                                                  {"missing", 0},
                                                  {"unlisted", 1}}))
      << result.out;
  EXPECT_TRUE(fs::exists(runtime.ingest() / "A002.MOV"));

  const ProcessResult verified = run_cli(
      runtime.root(), {"--cli", "--verify", json["project_root"].get<std::string>(), "--json"});
  EXPECT_EQ(verified.exit_code, 0) << verified.out << verified.err;
}

TEST(SenderListCli, SummarySaysHowManyMatched) {
  TempRuntime runtime;
  write_file(runtime.ingest() / "A001.MOV", "video");
  write_file(runtime.ingest() / "checksums.md5", "421b47ffd946ca083b65cd668c6b17e6  A001.MOV\n");

  const ProcessResult result = run_cli(runtime.root(), {"--cli"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("1 de 1 conferidos com a lista do remetente\n"), std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace sorvane::testing_support
