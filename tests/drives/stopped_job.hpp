#pragma once

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "cli/cli_runner.hpp"
#include "cli/preloaded_runtime.hpp"
#include "support/child_process.hpp"
#include "support/wait_until.hpp"

namespace sorvane::testing_support {

// The point of a job's work where it stops itself (kill_at_call.cpp with
// SIGSTOP): just before or after one call on a path that holds a given part.
struct StopPoint {
  std::string call;  // linkat | renameat2 | renameat | unlink
  std::string path;
  std::string when = "before";
};

inline bool is_stopped(pid_t pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat_file, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'T';
}

// A job of sorvane-cli --cli --json on runtime_root, stopped at a point of its
// work, for the test to do something to its drives there; go_on() lets it run to
// its end. The constructor throws when the job ends without stopping.
class StoppedJob {
 public:
  StoppedJob(const std::filesystem::path& runtime_root, const StopPoint& point,
             std::initializer_list<std::string> more_environment = {})
      : job_(cli_command({"--cli", "--json"}), environment(runtime_root, point, more_environment)) {
    if (!wait_until([&] { return is_stopped(job_.pid()) || ::kill(job_.pid(), 0) != 0; },
                    std::chrono::seconds(60)) ||
        !is_stopped(job_.pid())) {
      const ProcessResult ended = job_.wait();
      throw std::runtime_error("the job did not stop at " + point.call + " " + point.path +
                               "; it ended with " + std::to_string(ended.exit_code) + ": " +
                               ended.out + ended.err);
    }
  }

  ProcessResult go_on() {
    job_.send_signal(SIGCONT);
    return job_.wait();
  }

  // The job killed where it stopped, as by a kill -9.
  ProcessResult kill() {
    job_.send_signal(SIGKILL);
    return job_.wait();
  }

 private:
  static std::vector<std::string> environment(const std::filesystem::path& runtime_root,
                                              const StopPoint& point,
                                              std::initializer_list<std::string> more) {
    std::vector<std::string> env = environment_with(
        runtime_root,
        {std::string("LD_PRELOAD=") + SORVANE_KILL_AT_CALL_PATH, "SORVANE_TEST_KILL_SIGNAL=STOP",
         "SORVANE_TEST_KILL_CALL=" + point.call, "SORVANE_TEST_KILL_PATH=" + point.path,
         "SORVANE_TEST_KILL_WHEN=" + point.when});
    env.insert(env.end(), more);
    return env;
  }

  ChildProcess job_;
};

}  // namespace sorvane::testing_support
