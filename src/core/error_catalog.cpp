/*
 * Maps error codes to the texts shown to the user and written to the log. A lookup yields two
 * message keys and a log template: the keys go through tr in the chosen language, while the
 * template is filled directly and so does not vary with the language. A code without an entry
 * comes back as itself, so a caller still has something to show.
 */
#include "core/error_catalog.hpp"

#include <map>

namespace sorvane {

namespace {

const std::map<std::string, ErrorDefinition, std::less<>>& ERROR_CATALOG() {
  // Built on the first call, which C++ makes thread safe, and so usable from other static
  // initialisers. std::less<> lets find take a string_view without building a string. Names in
  // braces must match those the callers put in their values.
  static const std::map<std::string, ErrorDefinition, std::less<>> catalog = {
      {"ERR_INGEST_HAS_FOLDERS",
       {"ui.blocked_title", "ui.scan_blocked_folders",
        "rule=no_directories_in_ingest count={count}"}},
      {"ERR_NO_FILES_IN_INGEST",
       {"ui.no_files_title", "ui.preview_no_files", "rule=no_files_in_ingest"}},
      {"ERR_RUN_FAILED",
       {"ui.execution_blocked_title", "ui.run_failed", "rule=run_failed exception={exception}"}},
      {"ERR_NOT_ENOUGH_ROOM",
       {"ui.no_room_title", "ui.no_room", "rule=not_enough_room needed={needed} free={free}"}},
      {"ERR_INGEST_READ_ONLY",
       {"ui.ingest_read_only_title", "ui.ingest_read_only", "rule=ingest_read_only cause={cause}"}},
      {"ERR_MIRROR_REFUSED",
       {"ui.mirror_refused_title", "ui.mirror_refused",
        "rule=mirror_refused mirror={mirror} reason={reason}"}},
      {"ERR_CLI_REQUIRES_EXPLICIT_FLAG",
       {"ui.execution_blocked_title", "ui.cli_requires_explicit_flag",
        "rule=explicit_cli_flag_required argv={argv}"}},
  };
  return catalog;
}

std::string_view language_or_default(std::string_view lang) {
  return lang.empty() ? DEFAULT_LANGUAGE : lang;
}

}  // namespace

ErrorDefinition get_error_definition(std::string_view code) {
  const auto& catalog = ERROR_CATALOG();
  const auto found = catalog.find(code);
  // Returns a copy, with all three strings empty for an unknown code; the functions below
  // recognise an unknown code by the empty field they need.
  return found == catalog.end() ? ErrorDefinition{} : found->second;
}

std::string get_error_ui_title(std::string_view code, std::string_view lang) {
  const ErrorDefinition entry = get_error_definition(code);
  if (entry.ui_title_key.empty()) return std::string(code);
  return tr(entry.ui_title_key, {}, language_or_default(lang));
}

std::string get_error_box_title(std::string_view code, std::string_view lang) {
  // An unknown code appears on both sides: "ERR_X" gives "ERR_X - ERR_X".
  return std::string(code) + " - " + get_error_ui_title(code, lang);
}

std::string get_error_ui_message(std::string_view code, const NamedValues& values,
                                 std::string_view lang) {
  const ErrorDefinition entry = get_error_definition(code);
  if (entry.ui_message_key.empty()) return std::string(code);
  return tr(entry.ui_message_key, values, language_or_default(lang));
}

std::string get_failure_advice(std::string_view err_word, std::string_view lang) {
  const std::string key = "failure." + std::string(err_word);
  const std::string advice = tr(key, {}, language_or_default(lang));
  // Relies on tr giving back the key when it has no text for it: an err word without its own
  // advice yields "failure.<word>" unchanged, and the general sentence replaces it.
  return advice == key ? tr("failure.other", {}, language_or_default(lang)) : advice;
}

std::string get_error_log_message(std::string_view code, const NamedValues& values) {
  const ErrorDefinition entry = get_error_definition(code);
  if (entry.log_message_template.empty()) return std::string(code);
  // Takes no language, so log lines keep the same wording whatever the interface shows.
  return fill_placeholders(entry.log_message_template, values);
}

}  // namespace sorvane
