#include "cli/launcher.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <variant>

#include "cli/dry_run.hpp"
#include "cli/exit_codes.hpp"
#include "cli/explicit_flag_guard.hpp"
#include "cli/job_result_output.hpp"
#include "cli/options.hpp"
#include "cli/progress_line.hpp"
#include "cli/runtime_start.hpp"
#include "cli/stop_on_signal.hpp"
#include "cli/verify_command.hpp"
#include "core/error_catalog.hpp"
#include "core/failure_kind.hpp"
#include "core/logger.hpp"
#include "core/settings.hpp"
#include "folders/copy_check_choice.hpp"
#include "folders/job.hpp"
#include "folders/scan.hpp"
#include "front/front_log.hpp"
#include "front/tags.hpp"

namespace sorvane::cli {
namespace {

// Given tags are cleaned and applied as the window does; a tag left out keeps the
// current record's value. Without either, the environment's tags stand.
void apply_tags(const CliOptions& options) {
  if (!options.client && !options.project) return;
  const SettingsPtr current = settings();
  apply_ui_tags_to_runtime(options.client.value_or(current->client_tag),
                           options.project.value_or(current->project_tag));
}

void explain_refusal(const std::string& status) {
  const char* code = status == INGEST_FOLDERS_BLOCKED ? "ERR_INGEST_HAS_FOLDERS"
                     : status == NOFILES              ? "ERR_NO_FILES_IN_INGEST"
                                                      : nullptr;
  if (code == nullptr) return;
  std::cerr << get_error_box_title(code) << '\n' << get_error_ui_message(code) << '\n';
}

// The error report is the window's line word for word, module "ui_controller"
// included, so error.log has one shape for ERR_RUN_FAILED whichever front end ran.
int report_run_failure(const std::exception_ptr& failure) {
  const std::string description = describe_failure(failure);
  try {
    write_error_report("ERR_RUN_FAILED", "ui_controller", "exception=" + description);
  } catch (...) {
    std::cerr << "sorvane-cli: the error report could not be written either\n";
  }
  std::cerr << "ERR_RUN_FAILED - Processing failed\n"
            << description << "\nCheck 90_LOGS/system/error.log for details.\n";
  return exit_run_failed;
}

// A KELM_VERIFY or KELM_HASH that names no choice is refused before the runtime
// tree is touched, as a usage error.
bool refuse_bad_copy_check() {
  try {
    copy_check_from_environment();
    return false;
  } catch (const InvalidCopyCheckChoice& refused) {
    std::cerr << "sorvane-cli: " << refused.what() << "; nothing was touched\n";
    return true;
  }
}

int report_job_running(const JobAlreadyRunning& refused) {
  std::cerr << "sorvane-cli: another job is filing from this runtime tree";
  if (refused.holder_pid > 0) std::cerr << " (pid " << refused.holder_pid << ")";
  std::cerr << "; nothing was touched. Run again when it has finished.\n";
  return exit_job_running;
}

// The result is the launcher's answer: a result that could not be written (a
// full disk, a closed pipe) must not pass for success.
int print_result(const std::string& text, int status) {
  std::cout << text << std::flush;
  if (std::cout) return status;
  std::cerr << "sorvane-cli: cannot write the result to stdout: " << std::strerror(errno) << '\n';
  return status == exit_ok ? exit_output_failed : status;
}

std::string result_text(const CliOptions& options, const JobResult& result) {
  return options.json ? json_line(job_result_json(result)) : human_summary(result);
}

int report_interruption(int signal_number) {
  const std::string name = signal_number == 0 ? "stop" : sigabbrev_np(signal_number);
  try {
    write_system_log("WARNING", "cli", "RUN_INTERRUPTED signal=SIG" + name);
  } catch (...) {
  }
  std::cerr << "sorvane-cli: interrupted by SIG" << name
            << "; the job stopped, files not yet filed stay in 00_INGEST\n";
  return exit_interrupted;
}

int run_dry(const CliOptions& options) {
  const DryRunReport report = dry_run_report(scan_ingest());
  return print_result(options.json ? json_line(dry_run_json(report)) : dry_run_summary(report),
                      exit_status_of(report));
}

std::optional<TerminalProgress> progress_for_terminal() {
  if (isatty(STDERR_FILENO) == 0) return std::nullopt;
  const ScanResult scan = scan_ingest();
  return TerminalProgress(scan.blocked ? std::vector<std::filesystem::path>{} : scan.files,
                          STDERR_FILENO);
}

int run_job(const CliOptions& options) {
  system_execution_header("RUN", settings()->runtime_root);
  std::optional<TerminalProgress> progress = progress_for_terminal();
  ProgressCallback on_progress;
  PhaseCallback on_phase;
  if (progress) {
    on_progress = [&](std::size_t done, std::size_t total) { progress->report(done, total); };
    on_phase = [&](JobPhase, std::size_t done, std::size_t total) {
      progress->report_writing(done, total);
    };
  }

  JobResult result;
  {
    StopOnSignal stop;
    try {
      result = run(on_progress, stop.token(), {}, on_phase);
    } catch (const JobCancelled& cancelled) {
      if (progress) progress->finish();
      const int status = report_interruption(stop.signal_received());
      if (cancelled.result.status.empty()) return status;
      return print_result(result_text(options, cancelled.result), status);
    } catch (const JobAlreadyRunning& refused) {
      if (progress) progress->finish();
      return report_job_running(refused);
    } catch (...) {
      if (progress) progress->finish();
      throw;
    }
  }
  if (progress) progress->finish();
  const int status = print_result(result_text(options, result), exit_status_of(result));
  explain_refusal(result.status);
  return status;
}

}  // namespace

int run_launcher(int argc, const char* const* argv) {
  const auto parsed = parse_options(argc, argv);
  if (const int* answered = std::get_if<int>(&parsed)) return *answered;
  const CliOptions& options = std::get<CliOptions>(parsed);
  if (!options.cli) return refuse_without_explicit_flag(argc, argv);
  if (options.verify) return run_verify_command(*options.verify, options.json);
  if (refuse_bad_copy_check()) return exit_usage;

  if (const auto failure = start_runtime()) {
    std::cerr << "sorvane-cli: " << *failure << '\n';
    return exit_runtime_tree;
  }
  try {
    apply_tags(options);
    return options.dry_run ? run_dry(options) : run_job(options);
  } catch (...) {
    return report_run_failure(std::current_exception());
  }
}

}  // namespace sorvane::cli
