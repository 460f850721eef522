#include "core/messages.hpp"

#include <optional>

namespace sorvane {

namespace {

MessageTable portuguese_table() {
  return {
      {"app.title", "Sorvane v0-lite"},
      {"ui.scan", "Verificar"},
      {"ui.run", "Executar"},
      {"ui.open_logs", "Abrir Logs"},
      {"ui.open_ingest", "Abrir Ingest"},
      {"ui.open_processed", "Abrir Processados"},
      {"ui.signup", "Cadastre-se"},
      {"ui.feedback", "Feedback"},
      {"ui.ready", "Pronto."},
      {"ui.processing", "Processando..."},
      {"ui.finished", "Concluido"},
      {"ui.preview_files_detected", "{count} arquivos detectados. A pasta sera: {folder}"},
      {"ui.preview_no_files", "Nenhum arquivo encontrado em 00_INGEST."},
      {"ui.preview_ingest_folder", "Pastas detectadas em 00_INGEST."},
      {"ui.status_blocked_remove_folder", "Bloqueado: remova as pastas de 00_INGEST."},
      {"ui.preview_folder_name_refused",
       "{count} arquivos detectados. As tags nao servem de nome de pasta."},
      {"ui.status_blocked_shorten_tags",
       "Bloqueado: nome de pasta com mais de 255 bytes; encurte as tags."},
      {"ui.ready_no_files", "Coloque arquivos na pasta 00_INGEST e clique em Executar."},
      {"ui.process_completed", "Processamento concluido."},
      {"ui.process_completed_with_job_log", "Processamento concluido.\n\nJob log:\n{job_log}"},
      {"ui.no_files_title", "Sem arquivos"},
      {"ui.blocked_title", "Execucao bloqueada"},
      {"ui.browser_error", "Falha ao abrir o navegador."},
      {"ui.execution_blocked_title", "Execucao bloqueada"},
      {"ui.scan_blocked_folders",
       "Pastas detectadas em 00_INGEST. Remova as pastas antes de executar."},
      {"ui.cli_requires_explicit_flag",
       "Este launcher tecnico exige confirmacao explicita (--cli) para executar."},
      {"ui.run_failed",
       "Ocorreu um erro inesperado durante o processamento. Verifique o arquivo error.log."},
      {"ui.first_run_title", "Termos de uso"},
  };
}

MessageTable english_table() {
  return {
      {"app.title", "Sorvane v0-lite"},
      {"ui.scan", "Scan"},
      {"ui.run", "Run"},
      {"ui.open_logs", "Open Logs"},
      {"ui.open_ingest", "Open Ingest"},
      {"ui.open_processed", "Open Processed"},
      {"ui.signup", "Sign up"},
      {"ui.feedback", "Feedback"},
      {"ui.ready", "Ready."},
      {"ui.processing", "Processing..."},
      {"ui.finished", "Finished"},
      {"ui.preview_files_detected", "{count} files detected. Folder will be: {folder}"},
      {"ui.preview_no_files", "No files found in 00_INGEST."},
      {"ui.preview_ingest_folder", "Folders detected in 00_INGEST."},
      {"ui.status_blocked_remove_folder", "Blocked: remove folders from 00_INGEST."},
      {"ui.preview_folder_name_refused", "{count} files detected. The tags cannot name a folder."},
      {"ui.status_blocked_shorten_tags", "Blocked: folder name over 255 bytes; shorten the tags."},
      {"ui.ready_no_files", "Place files in 00_INGEST and click Run."},
      {"ui.process_completed", "Process completed."},
      {"ui.process_completed_with_job_log", "Process completed.\n\nJob log:\n{job_log}"},
      {"ui.no_files_title", "No files"},
      {"ui.blocked_title", "Execution blocked"},
      {"ui.browser_error", "Failed to open browser."},
      {"ui.execution_blocked_title", "Execution blocked"},
      {"ui.scan_blocked_folders",
       "Folders detected in 00_INGEST. Remove the folders before running."},
      {"ui.cli_requires_explicit_flag",
       "This technical launcher requires explicit confirmation (--cli) to execute."},
      {"ui.run_failed",
       "An unexpected error occurred during processing. Check error.log for details."},
      {"ui.first_run_title", "Terms of use"},
  };
}

const MessageTable* find_table(std::string_view lang) {
  const auto& tables = TRANSLATIONS();
  const auto found = tables.find(lang);
  return found == tables.end() ? nullptr : &found->second;
}

std::optional<std::string> find_text(const MessageTable* table, std::string_view key) {
  if (table == nullptr) return std::nullopt;
  const auto found = table->find(key);
  if (found == table->end()) return std::nullopt;
  return found->second;
}

// The filled text, or nothing when a placeholder has no value or a brace is stray.
// "{{" and "}}" stand for literal braces.
std::optional<std::string> try_fill(std::string_view text, const NamedValues& values) {
  std::string filled;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '}') {
      if (pos + 1 < text.size() && text[pos + 1] == '}') {
        filled += '}';
        pos += 2;
        continue;
      }
      return std::nullopt;
    }
    if (c != '{') {
      filled += c;
      ++pos;
      continue;
    }
    if (pos + 1 < text.size() && text[pos + 1] == '{') {
      filled += '{';
      pos += 2;
      continue;
    }
    const std::size_t close = text.find_first_of("{}", pos + 1);
    if (close == std::string_view::npos || text[close] != '}') return std::nullopt;
    const auto value = values.find(text.substr(pos + 1, close - pos - 1));
    if (value == values.end()) return std::nullopt;
    filled += value->second;
    pos = close + 1;
  }
  return filled;
}

}  // namespace

const std::map<std::string, MessageTable, std::less<>>& TRANSLATIONS() {
  static const std::map<std::string, MessageTable, std::less<>> tables = {
      {"pt_BR", portuguese_table()},
      {"en_US", english_table()},
  };
  return tables;
}

std::string tr(std::string_view key, const NamedValues& values, std::string_view lang) {
  const MessageTable* table = find_table(lang);
  const MessageTable* fallback = find_table(DEFAULT_LANGUAGE);
  if (table == nullptr) table = fallback;
  std::optional<std::string> text = find_text(table, key);
  if (!text) text = find_text(fallback, key);
  if (!text) return std::string(key);
  return fill_placeholders(*text, values);
}

std::string fill_placeholders(const std::string& text, const NamedValues& values) {
  if (values.empty()) return text;
  return try_fill(text, values).value_or(text);
}

}  // namespace sorvane
