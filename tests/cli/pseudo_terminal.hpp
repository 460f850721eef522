#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace sorvane::testing_support {

// A pseudo-terminal whose output is collected on a thread until the last writer closes.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    slave_path_ = ptsname(master_);
    reader_ = std::thread([this] {
      char buffer[4096];
      for (ssize_t got; (got = ::read(master_, buffer, sizeof buffer)) > 0;) {
        output_.append(buffer, static_cast<std::size_t>(got));
      }
    });
  }
  ~PseudoTerminal() {
    if (reader_.joinable()) reader_.join();
    ::close(master_);
  }

  const std::string& slave_path() const { return slave_path_; }
  std::string collected() {  // once the child has ended
    reader_.join();
    return output_;
  }

 private:
  int master_ = -1;
  std::string slave_path_;
  std::string output_;
  std::thread reader_;
};

}  // namespace sorvane::testing_support
