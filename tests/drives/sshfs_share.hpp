#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "drives/mounted_image.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace sorvane::testing_support {

// A TCP port on 127.0.0.1 that nothing listens on right now.
inline int free_local_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  if (!bound) throw std::runtime_error("no free port on 127.0.0.1");
  return ntohs(address.sin_port);
}

inline bool accepts_connections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return connected;
}

// Whether something is mounted on path, as /proc/self/mountinfo lists it (a
// dead FUSE mount is listed until it is taken away, though its stat fails).
inline bool is_mount_point(const std::filesystem::path& path) {
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point;
    fields >> id >> parent >> device >> root >> mount_point;
    if (mount_point == path.string()) return true;
  }
  return false;
}

// The processes whose parent is pid, from /proc.
inline std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat_file(entry.path() / "stat");
    std::string line;
    std::getline(stat_file, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    pid_t parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid) {
      children.push_back(std::stoi(name));
    }
  }
  return children;
}

// A share as a post house's NAS gives it: a folder of this machine served by an
// sshd of the test's own (its own host and user keys in a temporary folder, on a
// free port of 127.0.0.1, stopped by its pid) and mounted with sshfs, with its
// default options or the ones given (e.g. {"reconnect"}). A share that cannot
// be set up throws, so that the test fails loudly.
class SshfsShare {
 public:
  explicit SshfsShare(std::vector<std::string> mount_options = {})
      : options_(std::move(mount_options)) {
    std::filesystem::create_directories(exported());
    std::filesystem::create_directories(path());
    must_run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", dir_ / "host_key"});
    must_run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", dir_ / "user_key"});
    std::filesystem::copy_file(dir_ / "user_key.pub", dir_ / "authorized_keys");
    // sshd refuses to start without its privilege separation folder.
    std::filesystem::create_directories("/run/sshd");
    start_server();
    mount();
  }

  ~SshfsShare() {
    try {
      unmount();
      stop_server();
    } catch (...) {
      // A test that fails here has failed already; the mount namespace goes with it.
    }
  }
  SshfsShare(const SshfsShare&) = delete;
  SshfsShare& operator=(const SshfsShare&) = delete;

  // Where the share is mounted, and the served folder behind it.
  std::filesystem::path path() const { return dir_ / "mnt"; }
  std::filesystem::path exported() const { return dir_ / "export"; }

  // The connection lost, as when a NAS goes away: sshd and its sessions end,
  // and the mount's client sees its connection close. A default mount ends
  // with it and leaves the bare mount point.
  void drop() {
    if (!server_) return;
    for (const pid_t session : children_of(server_->pid())) ::kill(session, SIGKILL);
    stop_server();
  }

  // Whether the share is still mounted (a dropped default mount is not).
  bool mounted() const { return is_mount_point(path()); }

 private:
  void start_server() {
    port_ = free_local_port();
    const std::filesystem::path config = dir_ / "sshd_config";
    std::ofstream(config) << "Port " << port_ << "\nListenAddress 127.0.0.1\n"
                          << "HostKey " << (dir_ / "host_key").string() << "\n"
                          << "AuthorizedKeysFile " << (dir_ / "authorized_keys").string() << "\n"
                          << "PidFile none\nUsePAM no\nStrictModes no\n"
                          << "PermitRootLogin prohibit-password\nPasswordAuthentication no\n"
                          << "KbdInteractiveAuthentication no\nSubsystem sftp internal-sftp\n";
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", config.string()},
        child_environment({}));
    if (!wait_until([&] { return accepts_connections(port_); })) {
      const ProcessResult ended = stop_server();
      throw std::runtime_error("sshd did not start on port " + std::to_string(port_) + ": " +
                               ended.err);
    }
  }

  ProcessResult stop_server() {
    if (!server_) return {};
    server_->send_signal(SIGTERM);
    ProcessResult ended = server_->wait();
    server_.reset();
    return ended;
  }

  void mount() {
    std::vector<std::string> argv = {
        "sshfs",
        "-p",
        std::to_string(port_),
        "-o",
        "IdentityFile=" + (dir_ / "user_key").string(),
        "-o",
        "StrictHostKeyChecking=no",
        "-o",
        "UserKnownHostsFile=/dev/null",
        "-o",
        "BatchMode=yes",
        "-o",
        "LogLevel=ERROR",
    };
    for (const std::string& option : options_) {
      argv.push_back("-o");
      argv.push_back(option);
    }
    argv.push_back("root@127.0.0.1:" + exported().string());
    argv.push_back(path().string());
    must_run(argv);
    if (!mounted()) throw std::runtime_error("sshfs returned but did not mount " + path().string());
  }

  void unmount() {
    if (!mounted()) return;
    if (run_process({"umount", path()}, child_environment({})).exit_code != 0) {
      run_process({"umount", "-l", path()}, child_environment({}));
    }
  }

  std::vector<std::string> options_;
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> server_;
};

}  // namespace sorvane::testing_support
