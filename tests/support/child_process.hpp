#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace sorvane::testing_support {

// How a child process ended and what it wrote.
struct ProcessResult {
  int exit_code = -1;   // -1 when a signal ended it
  int term_signal = 0;  // the signal that ended it, or 0
  std::string out;
  std::string err;
};

// The environment a child gets: a fixed PATH, the sanitizer options of this
// process (so an ASan child reports like its parent) and the given entries.
inline std::vector<std::string> child_environment(std::initializer_list<std::string> entries) {
  std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  env.insert(env.end(), entries);
  return env;
}

// A process started with posix_spawnp: stdin from /dev/null, stdout and stderr into
// temporary files (so a chatty child never blocks on a full pipe), or stderr into
// stderr_path when given (e.g. a pseudo-terminal). The destructor kills and reaps
// a child that is still running.
class ChildProcess {
 public:
  // stderr_path and stdout_path, when given, replace the collected files (a
  // terminal, say); result.err or result.out is then empty.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::filesystem::path& stderr_path = {},
               const std::filesystem::path& stdout_path = {}) {
    out_path_ = temp_file("out");
    const std::filesystem::path& out_target = stdout_path.empty() ? out_path_ : stdout_path;
    err_path_ = stderr_path.empty() ? temp_file("err") : std::filesystem::path();
    const std::filesystem::path& err_target = stderr_path.empty() ? err_path_ : stderr_path;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_target.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_target.c_str(), O_WRONLY, 0);
    std::vector<char*> args = c_strings(argv);
    std::vector<char*> envp = c_strings(env);
    const int failed = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      cleanup_files();
      throw std::system_error(failed, std::generic_category(), "posix_spawnp " + argv[0]);
    }
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int ignored = 0;
      waitpid(pid_, &ignored, 0);
    }
    cleanup_files();
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void send_signal(int signal_number) const { ::kill(pid_, signal_number); }

  ProcessResult wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
    }
    pid_ = -1;
    ProcessResult result;
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
    result.out = slurp(out_path_);
    if (!err_path_.empty()) result.err = slurp(err_path_);
    return result;
  }

 private:
  static std::filesystem::path temp_file(const char* tag) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string("sorvane-child-") + tag + "-XXXXXX"))
            .string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "mkstemp");
    ::close(fd);
    return pattern;
  }
  static std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const auto& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
  }
  static std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void cleanup_files() {
    std::error_code ignored;
    if (!out_path_.empty()) std::filesystem::remove(out_path_, ignored);
    if (!err_path_.empty()) std::filesystem::remove(err_path_, ignored);
  }

  pid_t pid_ = -1;
  std::filesystem::path out_path_;
  std::filesystem::path err_path_;
};

// Runs a command to its end.
inline ProcessResult run_process(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env) {
  return ChildProcess(argv, env).wait();
}

}  // namespace sorvane::testing_support
