// The window's preview, the dry run and the job build the project folder's name
// with one rule: they name the same folder and refuse the same tags.
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.hpp"
#include "core/time_stamps.hpp"
#include "folders/project_folder_name.hpp"
#include "front/tags.hpp"
#include "support/job_runtime.hpp"

namespace sorvane::testing_support {
namespace {

class FolderNameAgreement : public ::testing::Test {
 protected:
  ProcessResult launch(const std::string& client, const std::string& project, bool dry) {
    if (dry)
      return run_cli(runtime.root(),
                     {"--cli", "--json", "--dry-run", "--client", client, "--project", project});
    return run_cli(runtime.root(), {"--cli", "--json", "--client", client, "--project", project});
  }

  TempRuntime runtime;
};

TEST_F(FolderNameAgreement, PreviewDryRunAndJobNameTheSameFolder) {
  struct Tags {
    std::string client;
    std::string project;
  };
  const Tags cases[] = {
      {"Acme Films", "spot 30s"},
      {"", ""},
      {"S\xC3\xA3o Paulo", "a -!- b"},
      {std::string(200, 'c'), std::string(40, 'p')},  // 253 bytes: long, but a valid name
  };
  for (const Tags& tags : cases) {
    SCOPED_TRACE(tags.client);
    // Retried when the minute turns between the three names.
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::filesystem::remove_all(runtime.processed());
      testing_support::write_file(runtime.ingest() / "A001.MOV", "abc");
      const std::string minute = folder_stamp();
      const std::string previewed = project_folder_preview(tags.client, tags.project);
      const ProcessResult dry = launch(tags.client, tags.project, true);
      const ProcessResult real = launch(tags.client, tags.project, false);
      ASSERT_EQ(dry.exit_code, 0) << dry.err;
      ASSERT_EQ(real.exit_code, 0) << real.err;
      if (folder_stamp() != minute) continue;

      const std::string dry_named = parse_json_output(dry)["project_folder"];
      const std::string job_named =
          std::filesystem::path(parse_json_output(real)["project_root"].get<std::string>())
              .filename()
              .string();
      EXPECT_EQ(dry_named, previewed);
      EXPECT_EQ(job_named, previewed);
      break;
    }
  }
}

// 250 letters pass the front end's tag rule whole, but the folder name would
// hold 267 bytes: the preview throws, and the dry run and the run both end as a
// failed run does, with nothing filed.
TEST_F(FolderNameAgreement, AllThreeRefuseATagThatMakesTheNameTooLong) {
  const std::string long_tag(250, 'a');
  testing_support::write_file(runtime.ingest() / "A001.MOV", "abc");

  try {
    project_folder_preview(long_tag, "Spot");
    ADD_FAILURE() << "the preview accepted a name of 267 bytes";
  } catch (const ProjectFolderNameRefused& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("is 267 bytes; a folder name holds at most 255"),
              std::string::npos)
        << refusal.what();
  }
  // Retried when the minute, which the refusal's text names, turns in between.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::filesystem::remove(runtime.error_report());
    const std::string minute = folder_stamp();
    const ProcessResult dry = launch(long_tag, "Spot", true);
    const ProcessResult real = launch(long_tag, "Spot", false);
    if (folder_stamp() != minute) continue;

    for (const ProcessResult* result : {&dry, &real}) {
      EXPECT_EQ(result->exit_code, 5) << result->err;
      EXPECT_EQ(result->out, "");
      EXPECT_EQ(result->err.rfind("ERR_RUN_FAILED - Processing failed\ninvalid_argument: "
                                  "project folder name 'aaa",
                                  0),
                0u)
          << result->err;
    }
    EXPECT_EQ(dry.err, real.err);
    const auto report = log_messages(runtime.error_report());
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0], report[1]);
    EXPECT_EQ(report[0].rfind("[ERROR] [ui_controller] ERR_RUN_FAILED exception=", 0), 0u)
        << report[0];
    break;
  }
  EXPECT_TRUE(std::filesystem::exists(runtime.ingest() / "A001.MOV"));
  EXPECT_TRUE(std::filesystem::is_empty(runtime.processed()));
}

}  // namespace
}  // namespace sorvane::testing_support
