/*
 * Renders a job's result as JSON or as labelled text lines, and maps the job's outcome to the
 * process's exit status. Both renderers read the same JobResult and skip optional fields that are
 * unset, so a consumer has to test for a key instead of expecting null. The exit status is drawn
 * from the wider JobOutcome, where a refusal or a failure decides before the result is looked at.
 */
#include "cli/job_result_output.hpp"

#include <utility>
#include <variant>

#include "cli/exit_codes.hpp"
#include "core/messages.hpp"
#include "report/report_units.hpp"

namespace sorvane::cli {

nlohmann::json job_result_json(const JobResult& result) {
  nlohmann::json json = nlohmann::json::object();
  json["status"] = status_word(result.status);
  if (result.ok) json["ok"] = *result.ok;
  if (result.fail) json["fail"] = *result.fail;
  json["exec_id"] = result.exec_id;
  if (result.batch_hash) json["batch_hash"] = *result.batch_hash;
  if (result.project_root) json["project_root"] = *result.project_root;
  json["job_log"] = result.job_log;
  if (result.manifest) json["manifest"] = *result.manifest;
  if (result.history_error) json["history_error"] = *result.history_error;
  if (result.report) json["report"] = *result.report;
  // A job without failures gets no "failures" key at all, not an empty array.
  if (!result.failures.empty()) {
    nlohmann::json failures = nlohmann::json::array();
    for (const FailureCause& cause : result.failures) {
      failures.push_back({{"err", cause.err},
                          {"cause", cause.cause},
                          {"count", cause.count},
                          {"first_files", cause.first_files}});
    }
    json["failures"] = std::move(failures);
  }
  if (result.sender_lists) {
    const SenderListCounts& counts = *result.sender_lists;
    json["sender_lists"] = {{"lists", counts.lists},     {"files", counts.files},
                            {"matched", counts.matched}, {"mismatched", counts.mismatched},
                            {"missing", counts.missing}, {"unlisted", counts.unlisted}};
  }
  if (result.report_pdf) json["report_pdf"] = *result.report_pdf;
  // The rate needs both values, so when either is unset all three keys are left out together.
  if (result.seconds && result.bytes) {
    json["seconds"] = *result.seconds;
    json["bytes"] = *result.bytes;
    json["bytes_per_second"] = report::bytes_per_second(*result.bytes, *result.seconds);
  }
  if (!result.mirrors.empty()) {
    nlohmann::json mirrors = nlohmann::json::array();
    for (const MirrorResult& mirror : result.mirrors) {
      nlohmann::json entry = {{"mirror", mirror.mirror}, {"project_root", mirror.project_root}};
      if (mirror.manifest) entry["manifest"] = *mirror.manifest;
      if (mirror.history_error) entry["history_error"] = *mirror.history_error;
      if (mirror.report) entry["report"] = *mirror.report;
      if (mirror.report_pdf) entry["report_pdf"] = *mirror.report_pdf;
      mirrors.push_back(std::move(entry));
    }
    json["mirrors"] = std::move(mirrors);
  }
  return json;
}

// An indent of -1 keeps the dump on one line, and line breaks inside strings are escaped, so the
// appended newline is the only one. The false leaves non-ASCII text as UTF-8. The library's
// default error handler would throw on bad bytes.
std::string json_line(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The text is not a copy of the JSON: it adds copy_check, and leaves out exec_id, batch_hash, the
// failure causes and the timing figures.
std::string human_summary(const JobResult& result) {
  std::string text = "status: " + std::string(status_word(result.status)) + "\n";
  if (result.ok) text += "ok: " + std::to_string(*result.ok) + "\n";
  if (result.fail) text += "fail: " + std::to_string(*result.fail) + "\n";
  if (result.project_root) text += "project folder: " + *result.project_root + "\n";
  // job_log is a plain string, so an empty one stands for absent here, while the JSON writes the
  // key either way.
  if (!result.job_log.empty()) text += "job log: " + result.job_log + "\n";
  if (result.copy_check) text += "copies checked: " + *result.copy_check + "\n";
  if (result.manifest) text += "history: " + *result.manifest + "\n";
  if (result.history_error) text += "history not written: " + *result.history_error + "\n";
  if (result.report) text += "report: " + *result.report + "\n";
  if (result.sender_lists) {
    text += "sender's lists: " +
            tr("ui.result_sender_lists", {{"matched", std::to_string(result.sender_lists->matched)},
                                          {"files", std::to_string(result.sender_lists->files)}}) +
            "\n";
  }
  if (result.report_pdf) text += "report (PDF): " + *result.report_pdf + "\n";
  for (const MirrorResult& mirror : result.mirrors) {
    text += "mirror: " + mirror.project_root + "\n";
    if (mirror.manifest) text += "mirror history: " + *mirror.manifest + "\n";
    if (mirror.history_error) {
      text += "mirror history not written: " + *mirror.history_error + "\n";
    }
  }
  return text;
}

namespace {

// Visitor with one overload for each kind of refusal. A new alternative that matches none of them
// stops std::visit from compiling, so it cannot slip through without a status.
struct RefusalStatus {
  int operator()(const AnotherJobRunning&) const { return exit_job_running; }
  int operator()(const NotEnoughRoom&) const { return exit_no_room; }
  int operator()(const IngestReadOnly&) const { return exit_ingest_read_only; }
  int operator()(const MirrorRefused&) const { return exit_mirror_refused; }
};

}  // namespace

int exit_status_of(const JobOutcome& outcome) {
  if (outcome.refusal) return std::visit(RefusalStatus{}, *outcome.refusal);
  if (outcome.failure) return exit_run_failed;
  const JobResult& result = outcome.result;
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when JobStatus grows. Only ok leaves the switch and goes on to the checks below.
  switch (result.status) {
    case JobStatus::ingest_folders_blocked:
      return exit_folders_blocked;
    case JobStatus::nofiles:
      return exit_no_files;
    case JobStatus::cancelled:
      return exit_interrupted;
    case JobStatus::ok:
      break;
  }
  // A history that was not written outweighs a clean file count: with fail at 0 and a
  // history_error on just one mirror, the status is still exit_files_failed.
  if (result.history_error) return exit_files_failed;
  for (const MirrorResult& mirror : result.mirrors) {
    if (mirror.history_error) return exit_files_failed;
  }
  // An unset fail counts as zero failed files.
  return result.fail.value_or(0) == 0 ? exit_ok : exit_files_failed;
}

}  // namespace sorvane::cli
