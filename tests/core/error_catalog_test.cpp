/*
 * Checks how an error code becomes a window title, a window message and a log line. A definition
 * holds two message keys and a log template; titles and messages go through the translated tables,
 * while log lines are filled from named values. An unknown code has an empty definition, but the
 * text functions then return the code itself, so a caller still has something to show.
 */
#include "core/error_catalog.hpp"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

TEST(ErrorCatalog, DefinitionsAndUnknownCode) {
  const ErrorDefinition run_failed = get_error_definition("ERR_RUN_FAILED");
  EXPECT_EQ(run_failed.ui_title_key, "ui.execution_blocked_title");
  EXPECT_EQ(run_failed.ui_message_key, "ui.run_failed");
  EXPECT_EQ(run_failed.log_message_template, "rule=run_failed exception={exception}");
  const ErrorDefinition unknown = get_error_definition("ERR_X");
  EXPECT_TRUE(unknown.ui_title_key.empty());
  EXPECT_TRUE(unknown.ui_message_key.empty());
  EXPECT_TRUE(unknown.log_message_template.empty());
}

TEST(ErrorCatalog, TitlesAndMessagesInRequestedLanguage) {
  EXPECT_EQ(get_error_ui_title("ERR_NO_FILES_IN_INGEST"), "Sem arquivos");
  EXPECT_EQ(get_error_ui_title("ERR_NO_FILES_IN_INGEST", "en_US"), "No files");
  // An empty language falls back to Portuguese, as the unknown "xx" does further down.
  EXPECT_EQ(get_error_ui_title("ERR_INGEST_HAS_FOLDERS", ""), "Execucao bloqueada");
  EXPECT_EQ(get_error_ui_title("ERR_X"), "ERR_X");
  EXPECT_EQ(get_error_box_title("ERR_NO_FILES_IN_INGEST"), "ERR_NO_FILES_IN_INGEST - Sem arquivos");
  EXPECT_EQ(get_error_box_title("ERR_NO_FILES_IN_INGEST", "en_US"),
            "ERR_NO_FILES_IN_INGEST - No files");
  // The box title joins code and title, and an unknown code is its own title, so it appears twice.
  EXPECT_EQ(get_error_box_title("ERR_X"), "ERR_X - ERR_X");
  EXPECT_EQ(get_error_ui_message("ERR_X", {{"count", "2"}}), "ERR_X");
  EXPECT_EQ(get_error_ui_message("ERR_CLI_REQUIRES_EXPLICIT_FLAG", {}, "en_US"),
            "This technical launcher requires explicit confirmation (--cli) to execute.");
  EXPECT_EQ(get_error_ui_message("ERR_RUN_FAILED", {}, "xx"),
            "Ocorreu um erro inesperado durante o processamento. Verifique o arquivo error.log.");
}

// A placeholder without a value stays visible as {count}, and a value whose name the template
// lacks is ignored.
TEST(ErrorCatalog, LogMessagesFilledByName) {
  const struct {
    std::string code;
    NamedValues values;
    std::string expected;
  } cases[] = {
      {"ERR_INGEST_HAS_FOLDERS", {{"count", "2"}}, "rule=no_directories_in_ingest count=2"},
      {"ERR_INGEST_HAS_FOLDERS", {}, "rule=no_directories_in_ingest count={count}"},
      {"ERR_INGEST_HAS_FOLDERS", {{"other", "2"}}, "rule=no_directories_in_ingest count={count}"},
      {"ERR_NO_FILES_IN_INGEST", {}, "rule=no_files_in_ingest"},
      {"ERR_RUN_FAILED", {{"exception", "io_error"}}, "rule=run_failed exception=io_error"},
      {"ERR_X", {{"count", "2"}}, "ERR_X"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(get_error_log_message(c.code, c.values), c.expected) << c.code;
  }
}

}  // namespace
}  // namespace sorvane
