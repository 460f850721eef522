#include "media_reader/media_reader_process.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>
#include <thread>
#include <utility>

#include "media_reader/media_signature.hpp"
#include "media_reader/reader_wire.hpp"

namespace sorvane::media_reader {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How a question to the child went wrong, besides a malformed answer.
struct ChildStopped {};  // it closed its end: it exited or was killed
struct ChildOverran {};  // the file's time, and the margin, are spent

media::MediaReading without_facts(std::string problem) {
  media::MediaReading reading;
  reading.problem = std::move(problem);
  return reading;
}

// Waits until fd is ready for events, or has hung up, before deadline.
void wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) throw ChildOverran{};
    pollfd ready{fd, events, 0};
    const int found =
        ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    if (found > 0) return;
    if (found < 0 && errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "waiting for the media reader");
    }
  }
}

// MSG_NOSIGNAL: a child that is gone makes this throw, never raises SIGPIPE.
void send_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    wait_for(fd, POLLOUT, deadline);
    const ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (put < 0 && (errno == EPIPE || errno == ECONNRESET)) throw ChildStopped{};
    if (put < 0)
      throw std::system_error(errno, std::generic_category(), "writing to the media reader");
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void receive_exact(int fd, std::string& bytes, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    wait_for(fd, POLLIN, deadline);
    const ssize_t got = ::recv(fd, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got == 0 || (got < 0 && errno == ECONNRESET)) throw ChildStopped{};
    if (got < 0)
      throw std::system_error(errno, std::generic_category(), "reading the media reader");
    done += static_cast<std::size_t>(got);
  }
}

// Reaps pid, killing it once grace has passed; returns its wait status.
int reap(pid_t pid, std::chrono::milliseconds grace) {
  const Clock::time_point until = Clock::now() + grace;
  int status = 0;
  for (;;) {
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == pid) return status;
    if (reaped < 0 && errno != EINTR) return status;  // not ours to reap any more
    if (Clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::string describe(int status) {
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

// posix_spawn's arguments: stdin and stdout the child's end of the socket, no other
// descriptor, every signal at its default and none blocked, and a process group of
// its own, so that a Ctrl-C at the terminal stops the job (which ends the child)
// rather than the child alone.
class SpawnSetup {
 public:
  explicit SpawnSetup(int child_end) {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawn_file_actions_adddup2(&actions_, child_end, STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions_, child_end, STDOUT_FILENO);
    ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    ::posix_spawnattr_init(&attributes_);
    ::posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    sigset_t signals;
    ::sigemptyset(&signals);
    ::posix_spawnattr_setsigmask(&attributes_, &signals);
    ::sigfillset(&signals);
    ::posix_spawnattr_setsigdefault(&attributes_, &signals);
    ::posix_spawnattr_setpgroup(&attributes_, 0);
  }
  ~SpawnSetup() {
    ::posix_spawnattr_destroy(&attributes_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
};

}  // namespace

MediaReaderProcess::MediaReaderProcess(fs::path program,
                                       std::function<void(const std::string&)> cannot_start)
    : program_(std::move(program)), cannot_start_(std::move(cannot_start)) {}

MediaReaderProcess::~MediaReaderProcess() {
  if (pid_ != 0) end_child(false);
}

media::MediaReading MediaReaderProcess::read(const fs::path& file, media::MediaKind kind,
                                             const media::ReadOptions& options) {
  if (const std::optional<std::string> passed_over = not_worth_reading(file, kind)) {
    return without_facts(*passed_over);
  }
  if (pid_ == 0 && !start()) return without_facts(*start_failure_);
  try {
    return ask(file, kind, options);
  } catch (const ChildStopped&) {
    return without_facts("the media reader stopped: " + end_child(false));
  } catch (const ChildOverran&) {
    end_child(true);
    return without_facts("time budget spent");
  } catch (const MalformedMessage& malformed) {
    end_child(true);
    return without_facts(std::string("the media reader's answer was refused: ") + malformed.what());
  } catch (const std::system_error& failed) {
    end_child(true);
    return without_facts(failed.what());
  }
}

bool MediaReaderProcess::start() {
  if (start_failure_) return false;
  int ends[2];
  int failed = 0;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    failed = errno;
  } else {
    detail::UniqueFd ours(ends[0]);
    const detail::UniqueFd theirs(ends[1]);
    const SpawnSetup setup(theirs.get());
    std::string program = program_.native();
    char* const argv[] = {program.data(), nullptr};
    char* const no_environment[] = {nullptr};
    pid_t pid = 0;
    failed = ::posix_spawn(&pid, program_.c_str(), setup.actions(), setup.attributes(), argv,
                           no_environment);
    if (failed == 0) {
      pid_ = pid;
      socket_ = std::move(ours);
      return true;
    }
  }
  start_failure_ = "cannot start the media reader " + program_.string() + ": " +
                   std::generic_category().message(failed);
  if (cannot_start_) cannot_start_(*start_failure_);
  return false;
}

media::MediaReading MediaReaderProcess::ask(const fs::path& file, media::MediaKind kind,
                                            const media::ReadOptions& options) {
  const Clock::time_point deadline = Clock::now() + options.time_budget + ANSWER_MARGIN;
  send_all(socket_.get(), encode_request({file, kind, options}), deadline);
  std::string header(FRAME_HEADER_BYTES, '\0');
  receive_exact(socket_.get(), header, deadline);
  std::string payload(frame_length(header), '\0');
  receive_exact(socket_.get(), payload, deadline);
  return decode_reading(payload);
}

// Closes the child's socket (an idle child then ends by itself) and reaps it; with
// kill_first, kills it first. Returns how it ended.
std::string MediaReaderProcess::end_child(bool kill_first) {
  socket_.reset();
  if (kill_first) ::kill(pid_, SIGKILL);
  const int status = reap(std::exchange(pid_, 0), ANSWER_MARGIN);
  return describe(status);
}

}  // namespace sorvane::media_reader
