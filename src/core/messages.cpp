/*
 * Looks up the program's user-facing texts by key and language and fills the named placeholders in
 * them. One Portuguese and one English table are built together on first use and only read
 * afterwards, so callers need no set-up step. A lookup tries the requested language, then the
 * default language, and finally settles for the key itself, so a missing translation shows up as
 * odd text and not as an error. The text found then goes through a single left-to-right scan that
 * either fills the whole template or gives up, in which case the template comes back untouched.
 */
#include "core/messages.hpp"

#include <optional>

namespace sorvane {

namespace {

// Serves DEFAULT_LANGUAGE, which makes this table the last stop of a lookup: tr comes here when
// the other table lacks a key and when the language is unknown. A key that exists only in the
// English table works for en_US, but a pt_BR call gets the bare key back, because its fallback is
// this same table. The texts are plain ASCII, with the Portuguese accents left out.
MessageTable portuguese_table() {
  // Each key may appear once. A repeated key still compiles, but the map keeps a single entry for
  // it and the other text is silently lost. Long texts are split into adjacent literals, which the
  // compiler joins with nothing in between, so a piece that ends mid-sentence needs its trailing
  // space: without the one after "Aguarde o fim dele " the ui.job_running text would read "delee
  // clique".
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
      // The window's own texts beyond the defined table.
      {"ui.progress_files", "{done} de {total} arquivos"},
      {"ui.progress_remaining", "{time} restantes"},
      {"ui.progress_cancel_hint", "Esc cancela"},
      {"ui.finished_with_failures_title", "Concluido com falhas"},
      {"ui.process_completed_with_failures",
       "Processamento concluido com falhas: {ok} arquivos arquivados, {fail} com falha.\n\n"
       "Veja o job log:\n{job_log}"},
      {"ui.result_project_folder", "Pasta do projeto:\n{folder}"},
      {"ui.result_mirror_folders", "Copias nos espelhos:\n{folders}"},
      // Mirror folders: every file filed to each of them as well.
      {"ui.preview_mirror", "Copia tambem em: {folder}"},
      {"ui.mirrors_button", "Espelhos: {count}"},
      {"ui.mirror_add", "Adicionar espelho..."},
      {"ui.mirror_remove", "Remover {folder}"},
      {"ui.mirror_choose_title", "Escolha a pasta do espelho"},
      {"ui.mirrors_none", "Nenhum espelho: as copias ficam so em 10_PROCESSED"},
      {"ui.mirrors_from_environment", "Definidos por KELM_MIRRORS (somente leitura)"},
      {"ui.mirrors_not_saved_title", "Espelhos nao salvos"},
      {"ui.mirrors_not_saved", "A lista de espelhos nao pode ser salva: {cause}"},
      {"ui.result_checked_with", "Copias verificadas com {hash}."},
      {"ui.result_sender_lists", "{matched} de {files} conferidos com a lista do remetente"},
      {"ui.open_project_folder", "Abrir pasta do projeto"},
      {"ui.open_report", "Abrir relatorio"},
      {"ui.open_report_pdf", "Abrir PDF"},
      {"ui.progress_report", "Escrevendo o relatorio: {done} de {total} arquivos"},
      {"ui.cancel_title", "Cancelar"},
      {"ui.cancel_question", "Cancelar o processamento?"},
      {"ui.cancelled_title", "Cancelado"},
      {"ui.process_cancelled",
       "Processamento cancelado. {filed} arquivos arquivados; os demais continuam em 00_INGEST."},
      {"ui.blocked_folder_list", "Pastas:\n{names}"},
      {"ui.blocked_more_folders", "e mais {count}"},
      {"ui.job_running_title", "Processamento em andamento"},
      {"ui.job_running",
       "Outro processamento ja esta arquivando desta pasta (processo {pid}). Aguarde o fim dele "
       "e clique em Executar de novo."},
      {"ui.job_running_no_pid",
       "Outro processamento ja esta arquivando desta pasta. Aguarde o fim dele e clique em "
       "Executar de novo."},
      {"ui.no_room_title", "Espaco insuficiente"},
      {"ui.no_room",
       "O lote precisa de {needed} livres no disco de 10_PROCESSED, mas ha apenas {free}. "
       "Nada foi alterado. Libere espaco ou processe um lote menor."},
      {"ui.ingest_read_only_title", "00_INGEST somente leitura"},
      {"ui.cause_read_only_file_system", "o disco esta montado somente para leitura"},
      {"ui.cause_no_write_permission", "falta permissao de escrita na pasta"},
      {"ui.ingest_read_only",
       "Os arquivos de 00_INGEST nao podem ser movidos para o backup: {cause}. Nada foi "
       "alterado. Copie os arquivos para um 00_INGEST gravavel (ou desbloqueie o cartao) e "
       "clique em Executar de novo."},
      {"ui.mirror_refused_title", "Espelho indisponivel"},
      {"ui.mirror_missing", "a pasta nao existe (o disco esta conectado?)"},
      {"ui.mirror_not_a_folder", "o caminho nao e uma pasta"},
      {"ui.mirror_not_writable", "a pasta nao pode ser gravada"},
      {"ui.mirror_no_room", "precisa de {needed} livres, mas ha apenas {free}"},
      {"ui.mirror_same_drive", "fica dentro da pasta de trabalho ou de outro destino"},
      {"ui.mirror_refused",
       "O espelho {mirror} nao pode receber o lote: {cause}. Nada foi alterado. Conecte o "
       "disco, escolha outra pasta ou remova o espelho e clique em Executar de novo."},
      // Checking a project folder against its history.
      {"ui.check_project", "Conferir projeto"},
      {"ui.check_now", "Conferir agora"},
      {"ui.check_choose_title", "Escolha a pasta a conferir"},
      {"ui.checking", "Conferindo..."},
      {"ui.check_cancel_question", "Interromper a conferencia?"},
      {"ui.check_ok_title", "Conferencia concluida"},
      {"ui.check_problems_title", "Conferencia com problemas"},
      {"ui.check_stopped_title", "Conferencia interrompida"},
      {"ui.check_all_match", "Todos os arquivos conferem: {count} arquivos lidos do disco."},
      {"ui.check_changed", "{count} arquivos alterados (ou que nao puderam ser lidos):"},
      {"ui.check_changed_hint", "Restaure cada arquivo alterado a partir de uma copia."},
      {"ui.check_missing", "{count} arquivos ausentes:"},
      {"ui.check_missing_hint", "Um arquivo ausente foi removido ou movido da pasta."},
      {"ui.check_new", "{count} arquivos novos, que o historico nao registra:"},
      {"ui.check_new_hint",
       "Um arquivo novo foi posto na pasta depois do arquivamento; veja se ele deve estar ali."},
      {"ui.check_folders_changed", "{count} pastas mudaram desde o ultimo registro."},
      {"ui.check_no_history",
       "Esta pasta nao tem historico (pasta ascmhl): nao ha com o que conferir. Escolha a pasta "
       "de um projeto arquivado."},
      {"ui.check_no_chain",
       "O historico da pasta esta danificado: falta o arquivo ascmhl_chain.xml, ou ele nao pode "
       "ser lido."},
      {"ui.check_generation_missing", "Falta uma geracao do historico: {names}"},
      {"ui.check_generation_changed", "Uma geracao do historico foi alterada: {names}"},
      {"ui.check_generation_unreadable", "Uma geracao do historico nao pode ser lida: {names}"},
      {"ui.check_history_hint",
       "Com o historico danificado, nada foi acrescentado a ele. Restaure a pasta ascmhl a "
       "partir de uma copia do projeto."},
      {"ui.check_recorded", "O resultado foi acrescentado ao historico."},
      {"ui.check_not_recorded", "O resultado nao foi gravado no historico: {reason}"},
      {"ui.check_folders_not_checked", "As pastas nao foram conferidas: {reason}"},
      {"ui.check_folder", "Pasta:\n{folder}"},
      {"ui.check_stopped",
       "Conferencia interrompida: {done} de {total} arquivos conferidos ({bytes_done} de "
       "{bytes_total}). Nada foi acrescentado ao historico."},
      {"ui.open_checked_folder", "Abrir pasta"},
      {"ui.notice_filed", "{ok} arquivos arquivados"},
      {"ui.notice_filed_with_failures", "{ok} arquivos arquivados, {fail} com falha"},
      {"ui.notice_cancelled", "Processamento cancelado: {ok} arquivos arquivados"},
      {"ui.notice_failed", "O processamento falhou"},
      {"ui.notice_check_ok", "Todos os arquivos conferem"},
      {"ui.notice_check_problems",
       "Conferencia: {changed} alterados, {missing} ausentes, {new} novos"},
      {"ui.notice_check_history", "Conferencia: o historico da pasta esta danificado"},
      {"ui.notice_check_no_history", "Conferencia: a pasta nao tem historico"},
      {"ui.notice_check_stopped", "Conferencia interrompida: {done} de {total} arquivos"},
      {"ui.startup_failed_title", "Sorvane - falha ao iniciar"},
      {"ui.startup_failed",
       "O Sorvane nao pode iniciar: nao foi possivel usar\n{folder}\n({reason}).\n\n"
       "Para usar outra pasta, defina a variavel de ambiente KELM_RUNTIME com o caminho dela "
       "e abra o programa de novo."},
      {"ui.reason_not_a_directory", "um arquivo ocupa o lugar de uma pasta"},
      {"ui.reason_permission_denied", "sem permissao para escrever nela"},
      {"ui.reason_read_only", "o disco e somente leitura"},
      {"ui.reason_no_space", "o disco esta cheio"},
      {"ui.reason_not_found", "a pasta nao existe"},
      {"ui.reason_other", "erro do sistema: {detail}"},
      // The job report (an HTML page in the project's logs folder).
      {"report.html_lang", "pt-BR"},
      {"report.title", "Relatorio do job"},
      {"report.client", "Cliente"},
      {"report.project", "Projeto"},
      {"report.start", "Inicio"},
      {"report.end", "Fim"},
      {"report.host", "Computador"},
      {"report.version", "Versao"},
      {"report.hash", "Hash das copias"},
      {"report.unchecked", "copias nao verificadas"},
      {"report.mirrors", "Espelhos"},
      {"report.filed", "arquivados"},
      {"report.failed", "com falha"},
      {"report.bytes", "volume"},
      {"report.duration", "duracao"},
      {"report.throughput", "velocidade"},
      {"report.categories", "Por categoria"},
      {"report.chart_name", "Volume por categoria"},
      {"report.failures", "Falhas"},
      {"report.no_failures", "Nenhuma falha: todos os arquivos foram arquivados."},
      {"report.files", "Arquivos"},
      {"report.col_name", "Nome"},
      {"report.col_category", "Categoria"},
      {"report.col_count", "Arquivos"},
      {"report.col_size", "Tamanho"},
      {"report.col_digest", "Hash"},
      {"report.col_facts", "Midia"},
      {"report.col_err", "Erro"},
      {"report.col_meaning", "O que significa"},
      {"report.no_facts", "sem dados de midia"},
      {"report.channels", "{count} canais"},
      {"report.thumbnail_cap",
       "Miniaturas apenas dos primeiros {cap} arquivos de midia; os outros {count} aparecem sem "
       "miniatura."},
      {"report.footer", "Gerado pelo Sorvane {version}."},
      {"report.sender_summary", "{matched} de {files} conferidos com a lista do remetente"},
      {"report.col_sender", "Lista do remetente"},
      {"report.sender_matched", "conferido"},
      {"report.sender_unlisted", "nao listado"},
      {"failure.sender_mismatch",
       "O arquivo nao confere com o hash da lista que veio com a entrega: ele chegou danificado. "
       "O original continua em 00_INGEST: peca ao remetente que o envie de novo."},
      // What a file's failure means and what to do, by the job log's err word.
      {"failure.source_changed",
       "O arquivo mudou enquanto era copiado. Ele continua em 00_INGEST: espere a gravacao "
       "terminar e execute de novo."},
      {"failure.checksum_mismatch",
       "A copia nao confere com o original (erro de leitura ou de disco). O original continua em "
       "00_INGEST: verifique o disco e execute de novo."},
      {"failure.names_differ",
       "Outro arquivo tomou o nome num dos destinos enquanto a copia era nomeada. O original "
       "continua em 00_INGEST e nenhuma copia ficou: execute de novo."},
      {"failure.source_read_differs",
       "Lido de novo do seu disco, o original nao confere com a primeira leitura (leitor de "
       "cartao ou cabo com defeito). O original continua no disco e nenhuma copia ficou: troque "
       "o leitor ou o cabo e execute de novo."},
      {"failure.no_space_on_device",
       "O disco de destino esta cheio. Libere espaco e execute de novo; o arquivo continua em "
       "00_INGEST."},
      {"failure.permission_denied",
       "Sem permissao para ler o arquivo ou escrever no destino. Corrija as permissoes e execute "
       "de novo."},
      {"failure.operation_not_permitted",
       "O sistema nao permitiu a operacao. Corrija as permissoes e execute de novo."},
      {"failure.read_only_file_system",
       "O disco de destino e somente leitura. Use um disco gravavel e execute de novo."},
      {"failure.io_error",
       "O disco falhou ao ler ou gravar. Verifique o disco e o cabo; o arquivo continua em "
       "00_INGEST."},
      {"failure.file_too_large",
       "O arquivo e grande demais para o disco de destino (por exemplo FAT32). Use outro "
       "formato de disco."},
      {"failure.filename_too_long",
       "O nome do arquivo e longo demais para o destino. Encurte o nome e execute de novo."},
      {"failure.no_such_file_or_directory",
       "O arquivo ou a pasta sumiu durante o processamento. Confira 00_INGEST e execute de "
       "novo."},
      {"failure.other",
       "O arquivo nao foi arquivado e continua em 00_INGEST. Veja o job log e execute de novo."},
  };
}

// Holds the en_US texts. A key left out here does not fail: tr takes the Portuguese text instead,
// so the only sign of the gap is a Portuguese sentence in an English window or report. When a key
// is added or renamed, change both tables together.
MessageTable english_table() {
  // Placeholder names must be the same as in the Portuguese entry, because a caller passes one set
  // of values without knowing which table will supply the text. Their order in the sentence is
  // free, since they are filled by name. Renaming {names} to {list} in one table alone would leave
  // that language's whole text unfilled, braces included. Some entries, such as
  // ui.mirror_not_a_folder, are fragments with a small first letter and no full stop, so they can
  // stand inside another sentence.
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
      {"ui.progress_files", "{done} of {total} files"},
      {"ui.progress_remaining", "{time} left"},
      {"ui.progress_cancel_hint", "Esc cancels"},
      {"ui.finished_with_failures_title", "Finished with failures"},
      {"ui.process_completed_with_failures",
       "Process completed with failures: {ok} files filed, {fail} failed.\n\n"
       "See the job log:\n{job_log}"},
      {"ui.result_project_folder", "Project folder:\n{folder}"},
      {"ui.result_mirror_folders", "Copies on the mirrors:\n{folders}"},
      // Mirror folders: every file filed to each of them as well.
      {"ui.preview_mirror", "Copy also in: {folder}"},
      {"ui.mirrors_button", "Mirrors: {count}"},
      {"ui.mirror_add", "Add mirror..."},
      {"ui.mirror_remove", "Remove {folder}"},
      {"ui.mirror_choose_title", "Choose the mirror folder"},
      {"ui.mirrors_none", "No mirror: the copies stay in 10_PROCESSED only"},
      {"ui.mirrors_from_environment", "Set by KELM_MIRRORS (read-only)"},
      {"ui.mirrors_not_saved_title", "Mirrors not saved"},
      {"ui.mirrors_not_saved", "The list of mirrors cannot be saved: {cause}"},
      {"ui.result_checked_with", "Copies checked with {hash}."},
      {"ui.result_sender_lists", "{matched} of {files} checked against the sender's list"},
      {"ui.open_project_folder", "Open project folder"},
      {"ui.open_report", "Open report"},
      {"ui.open_report_pdf", "Open PDF"},
      {"ui.progress_report", "Writing the report: {done} of {total} files"},
      {"ui.cancel_title", "Cancel"},
      {"ui.cancel_question", "Cancel processing?"},
      {"ui.cancelled_title", "Cancelled"},
      {"ui.process_cancelled",
       "Processing cancelled. {filed} files filed; the others stay in 00_INGEST."},
      {"ui.blocked_folder_list", "Folders:\n{names}"},
      {"ui.blocked_more_folders", "and {count} more"},
      {"ui.job_running_title", "Processing in progress"},
      {"ui.job_running",
       "Another job is already filing from this folder (process {pid}). Wait for it to end and "
       "press Run again."},
      {"ui.job_running_no_pid",
       "Another job is already filing from this folder. Wait for it to end and press Run again."},
      {"ui.no_room_title", "Not enough space"},
      {"ui.no_room",
       "The batch needs {needed} free on the drive of 10_PROCESSED, but it has only {free}. "
       "Nothing was touched. Free some space or file a smaller batch."},
      {"ui.ingest_read_only_title", "00_INGEST is read-only"},
      {"ui.cause_read_only_file_system", "its drive is mounted read-only"},
      {"ui.cause_no_write_permission", "the folder may not be written"},
      {"ui.ingest_read_only",
       "The files in 00_INGEST cannot be moved into the backup: {cause}. Nothing was touched. "
       "Copy the files into a writable 00_INGEST (or unlock the card) and press Run again."},
      {"ui.mirror_refused_title", "Mirror not available"},
      {"ui.mirror_missing", "the folder does not exist (is its drive connected?)"},
      {"ui.mirror_not_a_folder", "it is not a folder"},
      {"ui.mirror_not_writable", "the folder cannot be written"},
      {"ui.mirror_no_room", "it needs {needed} free, but has only {free}"},
      {"ui.mirror_same_drive", "it lies inside the runtime tree or another destination"},
      {"ui.mirror_refused",
       "The mirror {mirror} cannot take the batch: {cause}. Nothing was touched. Connect its "
       "drive, choose another folder or remove the mirror, and press Run again."},
      // Checking a project folder against its history.
      {"ui.check_project", "Check project"},
      {"ui.check_now", "Check now"},
      {"ui.check_choose_title", "Choose the folder to check"},
      {"ui.checking", "Checking..."},
      {"ui.check_cancel_question", "Stop the check?"},
      {"ui.check_ok_title", "Check complete"},
      {"ui.check_problems_title", "Check found problems"},
      {"ui.check_stopped_title", "Check stopped"},
      {"ui.check_all_match", "Every file matches: {count} files read from the disk."},
      {"ui.check_changed", "{count} files changed (or could not be read):"},
      {"ui.check_changed_hint", "Restore each changed file from a copy."},
      {"ui.check_missing", "{count} files missing:"},
      {"ui.check_missing_hint", "A missing file was removed or moved out of the folder."},
      {"ui.check_new", "{count} new files, not in the history:"},
      {"ui.check_new_hint",
       "A new file was put into the folder after it was filed; see whether it belongs there."},
      {"ui.check_folders_changed", "{count} folders changed since they were last recorded."},
      {"ui.check_no_history",
       "This folder has no history (ascmhl folder): there is nothing to check it against. "
       "Choose the folder of a filed project."},
      {"ui.check_no_chain",
       "The folder's history is damaged: ascmhl_chain.xml is missing or cannot be read."},
      {"ui.check_generation_missing", "A generation of the history is missing: {names}"},
      {"ui.check_generation_changed", "A generation of the history was changed: {names}"},
      {"ui.check_generation_unreadable", "A generation of the history cannot be read: {names}"},
      {"ui.check_history_hint",
       "With the history damaged, nothing was added to it. Restore the ascmhl folder from a copy "
       "of the project."},
      {"ui.check_recorded", "The result was added to the history."},
      {"ui.check_not_recorded", "The result was not written to the history: {reason}"},
      {"ui.check_folders_not_checked", "The folders were not checked: {reason}"},
      {"ui.check_folder", "Folder:\n{folder}"},
      {"ui.check_stopped",
       "Check stopped: {done} of {total} files checked ({bytes_done} of {bytes_total}). Nothing "
       "was added to the history."},
      {"ui.open_checked_folder", "Open folder"},
      {"ui.notice_filed", "{ok} files filed"},
      {"ui.notice_filed_with_failures", "{ok} files filed, {fail} failed"},
      {"ui.notice_cancelled", "Processing cancelled: {ok} files filed"},
      {"ui.notice_failed", "Processing failed"},
      {"ui.notice_check_ok", "Every file matches"},
      {"ui.notice_check_problems", "Check: {changed} changed, {missing} missing, {new} new"},
      {"ui.notice_check_history", "Check: the folder's history is damaged"},
      {"ui.notice_check_no_history", "Check: the folder has no history"},
      {"ui.notice_check_stopped", "Check stopped: {done} of {total} files"},
      {"ui.startup_failed_title", "Sorvane - start-up failed"},
      {"ui.startup_failed",
       "Sorvane cannot start: it could not use\n{folder}\n({reason}).\n\n"
       "To use another folder, set the environment variable KELM_RUNTIME to its path and "
       "start the program again."},
      {"ui.reason_not_a_directory", "a file stands where a folder belongs"},
      {"ui.reason_permission_denied", "no permission to write in it"},
      {"ui.reason_read_only", "the disk is read-only"},
      {"ui.reason_no_space", "the disk is full"},
      {"ui.reason_not_found", "the folder does not exist"},
      {"ui.reason_other", "system error: {detail}"},
      {"report.html_lang", "en"},
      {"report.title", "Job report"},
      {"report.client", "Client"},
      {"report.project", "Project"},
      {"report.start", "Start"},
      {"report.end", "End"},
      {"report.host", "Computer"},
      {"report.version", "Version"},
      {"report.hash", "Copy hash"},
      {"report.unchecked", "copies not checked"},
      {"report.mirrors", "Mirrors"},
      {"report.filed", "filed"},
      {"report.failed", "failed"},
      {"report.bytes", "volume"},
      {"report.duration", "duration"},
      {"report.throughput", "throughput"},
      {"report.categories", "By category"},
      {"report.chart_name", "Bytes by category"},
      {"report.failures", "Failures"},
      {"report.no_failures", "No failures: every file was filed."},
      {"report.files", "Files"},
      {"report.col_name", "Name"},
      {"report.col_category", "Category"},
      {"report.col_count", "Files"},
      {"report.col_size", "Size"},
      {"report.col_digest", "Hash"},
      {"report.col_facts", "Media"},
      {"report.col_err", "Error"},
      {"report.col_meaning", "What it means"},
      {"report.no_facts", "no media facts"},
      {"report.channels", "{count} channels"},
      {"report.thumbnail_cap",
       "Thumbnails only for the first {cap} media files; the other {count} have none."},
      {"report.footer", "Made by Sorvane {version}."},
      {"report.sender_summary", "{matched} of {files} checked against the sender's list"},
      {"report.col_sender", "Sender's list"},
      {"report.sender_matched", "matched"},
      {"report.sender_unlisted", "not listed"},
      {"failure.sender_mismatch",
       "The file does not match the hash in the list that came with the delivery: it arrived "
       "damaged. The original stays in 00_INGEST: ask the sender to send it again."},
      {"failure.source_changed",
       "The file changed while it was copied. It stays in 00_INGEST: wait until it is fully "
       "written and run again."},
      {"failure.checksum_mismatch",
       "The copy does not match the original (a read or disk error). The original stays in "
       "00_INGEST: check the disk and run again."},
      {"failure.names_differ",
       "Another file took the name on one of the destinations while the copies were named. The "
       "original stays in 00_INGEST and no copy was kept: run again."},
      {"failure.source_read_differs",
       "Read again from its drive, the original does not match its first read (a faulty card "
       "reader or cable). The original stays on its drive and no copy was kept: change the "
       "reader or the cable and run again."},
      {"failure.no_space_on_device",
       "The destination disk is full. Free some space and run again; the file stays in "
       "00_INGEST."},
      {"failure.permission_denied",
       "No permission to read the file or write the destination. Fix the permissions and run "
       "again."},
      {"failure.operation_not_permitted",
       "The system refused the operation. Fix the permissions and run again."},
      {"failure.read_only_file_system",
       "The destination disk is read-only. Use a writable disk and run again."},
      {"failure.io_error",
       "The disk failed to read or write. Check the disk and its cable; the file stays in "
       "00_INGEST."},
      {"failure.file_too_large",
       "The file is too large for the destination disk (FAT32, for instance). Use another disk "
       "format."},
      {"failure.filename_too_long",
       "The file name is too long for the destination. Shorten it and run again."},
      {"failure.no_such_file_or_directory",
       "The file or folder disappeared during processing. Check 00_INGEST and run again."},
      {"failure.other",
       "The file was not filed and stays in 00_INGEST. See the job log and run again."},
  };
}

// Returns a pointer into the shared tables, not a copy, so the caller does not own it and must not
// delete it. It stays valid as long as the tables do, since they are const and never rebuilt. The
// match is exact: "en_US" is found, while "en", "en_us" and "en-US" give null, which tr turns into
// the default language.
const MessageTable* find_table(std::string_view lang) {
  // Bind by reference: a plain auto here would copy both tables on each lookup, and the pointer
  // returned below would then point into a local that is gone.
  const auto& tables = TRANSLATIONS();
  // The string_view can be passed straight to find because the map compares with std::less<>. With
  // the default comparator this would not compile, as a string_view does not convert to
  // std::string implicitly.
  const auto found = tables.find(lang);
  return found == tables.end() ? nullptr : &found->second;
}

// Looks up one key in one table and copies the text out, so the result does not depend on the
// table any more. An empty optional means that the key is absent. An entry whose text is an empty
// string still counts as found, so tr would return that empty text and not go on to the fallback.
std::optional<std::string> find_text(const MessageTable* table, std::string_view key) {
  // Accepting null here lets tr pass on the result of find_table unchecked. That matters for the
  // fallback table, which tr never tests: if DEFAULT_LANGUAGE ever named a language without a
  // table, lookups would end in the bare key instead of a null dereference.
  if (table == nullptr) return std::nullopt;
  const auto found = table->find(key);
  if (found == table->end()) return std::nullopt;
  return found->second;
}

// The filled text, or nothing when a placeholder has no value or a brace is stray.
// "{{" and "}}" stand for literal braces.
std::optional<std::string> try_fill(std::string_view text, const NamedValues& values) {
  // Output is built apart from the input, so a failure halfway simply drops what was collected.
  // The caller then sees either a complete text or none, never a half-filled one: "{done} of
  // {total} files" with only done=3 gives nothing, not "3 of {total} files".
  std::string filled;
  std::size_t pos = 0;
  // At the top of each pass pos stands on the first byte not yet handled, and each branch either
  // returns or moves pos forward, so the loop ends. Working byte by byte is fine for UTF-8 texts
  // too, because the bytes of a multi-byte character never equal a brace.
  while (pos < text.size()) {
    const char c = text[pos];
    // A closing brace met here is outside any placeholder, because the branch for "{name}" below
    // consumes its own closing brace. It is therefore valid only as the first half of "}}".
    if (c == '}') {
      // The bound is checked before text[pos + 1] is read, since a string_view need not have a
      // terminator after its last character. A lone "}" as the last character thus falls through
      // to the failure below.
      if (pos + 1 < text.size() && text[pos + 1] == '}') {
        filled += '}';
        pos += 2;
        continue;
      }
      // A single "}" makes the whole template fail and is not copied as it is. For "50} of
      // {total}" the scan stops at index 2, before it has looked at {total}.
      return std::nullopt;
    }
    if (c != '{') {
      filled += c;
      ++pos;
      continue;
    }
    // The doubled brace must be tested before a placeholder is opened, otherwise "{{" would be
    // taken for a name that starts with a brace and rejected. Pairs are taken from the left:
    // "{{{count}}}" with count=3 gives "{", then "3", then "}", which makes "{3}".
    if (pos + 1 < text.size() && text[pos + 1] == '{') {
      filled += '{';
      pos += 2;
      continue;
    }
    // Searching for either brace, not just the closing one, catches an unclosed placeholder at
    // once. In "{done of {total}" the first brace found is the one before total, so the text is
    // refused instead of being searched for a value named "done of {total".
    const std::size_t close = text.find_first_of("{}", pos + 1);
    // Test npos first: it is not a valid index, so text[close] may be read only after it is ruled
    // out. npos is also what comes back when the "{" is the last character of the text and the
    // search starts at its end.
    if (close == std::string_view::npos || text[close] != '}') return std::nullopt;
    // The name is what lies strictly between the braces. For "{count} files" at pos 0, close is 6,
    // so the substring starts at 1 and has 6 - 0 - 1 = 5 characters: "count". It is compared
    // exactly, with no trimming, so "{ count }" does not match. "{}" looks up an empty name, which
    // fails unless the caller supplied a value under that name.
    const auto value = values.find(text.substr(pos + 1, close - pos - 1));
    // One placeholder without a value fails the whole text. The reverse is allowed: a value that
    // no placeholder asks for is never looked at, so a caller may pass more values than a given
    // translation uses.
    if (value == values.end()) return std::nullopt;
    // The value goes straight to the output and is not scanned again. A folder or file name that
    // contains braces therefore appears as it is, and cannot be mistaken for a placeholder or make
    // the fill fail. Braces in values need no doubling, unlike those in the template. The same
    // name may occur several times in a text, as nothing is used up.
    filled += value->second;
    // Continue after the closing brace. Stopping on it would send the next pass into the "}"
    // branch and reject the text.
    pos = close + 1;
  }
  return filled;
}

}  // namespace

// Gives access to the one shared set of tables, keyed first by language and then by message key.
// It has to be in place for find_table, and so for each call of tr. A further language needs its
// own table function and an entry here, and nothing in the lookup code changes. The language code
// must be spelled just as callers pass it, and the entry for DEFAULT_LANGUAGE must stay, because
// tr falls back on it.
const std::map<std::string, MessageTable, std::less<>>& TRANSLATIONS() {
  // A local static is built on the first call, and the language guarantees that threads arriving
  // together wait for one finished build. Being const, the tables can then be read from several
  // threads without a lock. It also means that code running during the start-up of other global
  // objects can already ask for texts, which a plain global would not promise. If the build
  // throws, the next call tries again.
  static const std::map<std::string, MessageTable, std::less<>> tables = {
      {"pt_BR", portuguese_table()},
      {"en_US", english_table()},
  };
  return tables;
}

// Finds the text for a key and fills it in. For example, "ui.progress_files" with done=3, total=10
// and en_US gives "3 of 10 files". With an unknown language such as "fr_FR" the same call gives "3
// de 10 arquivos". The two fallbacks are separate: an unknown language swaps the whole table,
// while a missing key moves only that one text to the default language.
std::string tr(std::string_view key, const NamedValues& values, std::string_view lang) {
  const MessageTable* table = find_table(lang);
  // Fetched for each call, even when the language is found, because it may still be needed for a
  // single missing key. With the default language both pointers name the same table.
  const MessageTable* fallback = find_table(DEFAULT_LANGUAGE);
  if (table == nullptr) table = fallback;
  std::optional<std::string> text = find_text(table, key);
  // This runs only for a key the first table lacks. When both pointers are the same table it
  // repeats the failed search, which costs a little time but cannot change the result.
  if (!text) text = find_text(fallback, key);
  // Last resort for a key in neither table: the key itself is returned, so a misspelled "ui.raedy"
  // appears on screen as written and can be traced. It skips the filling step, so the values
  // passed in are ignored.
  if (!text) return std::string(key);
  // The text is a copy held in the local optional, and a new string is returned, so the caller's
  // result is tied neither to that local nor to the tables.
  return fill_placeholders(*text, values);
}

// Wraps try_fill so that a failure becomes the original text instead of an empty optional. The
// caller gets no error signal: raw braces on screen are the only hint that a value was missing or
// a name did not match.
std::string fill_placeholders(const std::string& text, const NamedValues& values) {
  // Needed for more than speed, since it also leaves doubled braces alone. "{{x}}" with no values
  // stays "{{x}}", while with at least one value, even an unrelated one, it becomes "{x}". A text
  // that uses "{{" therefore reads differently depending on whether values are passed.
  if (values.empty()) return text;
  // On failure the whole template comes back, including the placeholders that did have a value and
  // doubled braces that were already reduced during the scan.
  return try_fill(text, values).value_or(text);
}

}  // namespace sorvane
