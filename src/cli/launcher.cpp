#include "cli/launcher.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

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
#include "folders/mirror_folders.hpp"
#include "folders/scan.hpp"
#include "front/front_log.hpp"
#include "front/run_failure.hpp"
#include "front/run_outcome_text.hpp"
#include "front/tags.hpp"

namespace sorvane::cli {
namespace {

// Given tags are cleaned and applied as the window does; a tag left out keeps the
// current record's value. Without either, the environment's tags stand.
void apply_tags(const CliOptions& options) {
  if (!options.client && !options.project) return;
  const SettingsPtr current = settings();
  // With only --client given, the project tag is passed on from the current settings, so it isn't
  // blanked.
  apply_ui_tags_to_runtime(options.client.value_or(current->client_tag),
                           options.project.value_or(current->project_tag), TAGS_FROM_LAUNCHER);
}

// The error report is the window's line word for word (see run_failure.hpp).
// Returns whether it was written.
bool report_run_failure(const std::exception_ptr& failure) {
  try {
    write_run_failure_report(describe_failure(failure));
    return true;
  } catch (...) {
    std::cerr << "sorvane-cli: the error report could not be written either\n";
    return false;
  }
}

// A KELM_VERIFY or KELM_HASH that names no choice is refused before the runtime
// tree is touched, as a usage error.
bool refuse_bad_copy_check() {
  try {
    // Called only for its exception; the job makes its own use of the choice later.
    copy_check_from_environment();
    return false;
  } catch (const InvalidCopyCheckChoice& refused) {
    std::cerr << "sorvane-cli: " << refused.what() << "; nothing was touched\n";
    return true;
  }
}

// The result is the launcher's answer: a result that could not be written (a
// full disk, a closed pipe) must not pass for success.
int print_result(const std::string& text, int status) {
  // The flush forces buffered text out now, so a write error shows in the stream state tested
  // next.
  std::cout << text << std::flush;
  if (std::cout) return status;
  std::cerr << "sorvane-cli: cannot write the result to stdout: " << std::strerror(errno) << '\n';
  // Only success is replaced: exit_ok becomes exit_output_failed, while a status such as
  // exit_no_files stays, as it already signals the more telling outcome.
  return status == exit_ok ? exit_output_failed : status;
}

std::string result_text(const CliOptions& options, const JobResult& result) {
  return options.json ? json_line(job_result_json(result)) : human_summary(result);
}

std::string signal_name(int signal_number) {
  return signal_number == 0 ? "stop" : "SIG" + std::string(sigabbrev_np(signal_number));
}

void log_interruption(const std::string& signal) {
  try {
    write_system_log("WARNING", "cli", "RUN_INTERRUPTED signal=" + signal);
  } catch (...) {
  }
}

// The request of a job started now; --mirror replaces KELM_MIRRORS.
JobRequest job_request(const CliOptions& options) {
  JobRequest request = make_job_request();
  if (options.mirrors) request.environment.mirrors = *options.mirrors;
  return request;
}

// The mirrors a run started now would file to: --mirror, else KELM_MIRRORS.
std::vector<std::filesystem::path> dry_run_mirrors(const CliOptions& options) {
  return options.mirrors ? *options.mirrors : detail::mirrors_from_environment();
}

int run_dry(const CliOptions& options) {
  const DryRunReport report = dry_run_report(scan_ingest(), dry_run_mirrors(options));
  return print_result(options.json ? json_line(dry_run_json(report)) : dry_run_summary(report),
                      exit_status_of(report));
}

// The job reports its bytes itself; the scan only names the file in hand.
ProgressLine progress_for_terminal() {
  // Without a terminal the default line is returned and this extra scan is skipped.
  if (!progress_line_wanted()) return {};
  const ScanResult scan = scan_ingest();
  // A blocked batch gets no names.
  return {STDERR_FILENO, scan.blocked ? std::vector<std::filesystem::path>{} : scan.files.paths(),
          ByteSource::reports};
}

int run_job(const CliOptions& options) {
  system_execution_header("RUN", settings()->runtime_root);
  ProgressLine progress = progress_for_terminal();
  const ProgressCallback on_files = [&](std::size_t done, std::size_t total) {
    progress.files(done, total);
  };
  const ByteProgressCallback on_bytes = [&](std::uint64_t done, std::uint64_t total) {
    progress.bytes(done, total);
  };
  const PhaseCallback on_phase = [&](JobPhase, std::size_t done, std::size_t total) {
    progress.writing_report(done, total);
  };

  JobOutcome outcome;
  std::string stop_signal;
  {
    StopOnSignal stop;
    outcome = run(JobOptions{job_request(options), on_files, stop.token(), on_bytes, {}, on_phase});
    stop_signal = signal_name(stop.signal_received());
  }
  progress.finish();
  ConsoleContext context{stop_signal};
  if (writes_run_failure_report(outcome)) {
    context.error_report_written = report_run_failure(outcome.failure);
  }
  if (outcome.cancelled()) log_interruption(stop_signal);
  const std::string explanation = outcome_console_text(outcome, context);
  const int status = exit_status_of(outcome);
  // A stop is said before the result, a batch not filed after it; a job that did
  // not run has no result to print.
  if (!outcome.ran() || outcome.cancelled()) std::cerr << explanation;
  if (!outcome.ran()) return status;
  const int printed = print_result(result_text(options, outcome.result), status);
  if (!outcome.cancelled()) std::cerr << explanation;
  return printed;
}

}  // namespace

int run_launcher(int argc, const char* const* argv) {
  const auto parsed = parse_options(argc, argv);
  if (const int* answered = std::get_if<int>(&parsed)) return *answered;
  const CliOptions& options = std::get<CliOptions>(parsed);
  if (!options.cli) return refuse_without_explicit_flag(argc, argv);
  if (!options.verify.empty()) return run_verify_command(options.verify, options.json);
  if (refuse_bad_copy_check()) return exit_usage;

  if (const auto failure = start_runtime()) {
    std::cerr << "sorvane-cli: " << *failure << '\n';
    return exit_runtime_tree;
  }
  try {
    apply_tags(options);
    return options.dry_run ? run_dry(options) : run_job(options);
  } catch (...) {
    // Outside the job: the tags, the dry run's scan, the result's output.
    const JobOutcome failed{{}, {}, std::current_exception()};
    const bool reported = report_run_failure(failed.failure);
    std::cerr << outcome_console_text(failed, {"", reported});
    return exit_status_of(failed);
  }
}

}  // namespace sorvane::cli
