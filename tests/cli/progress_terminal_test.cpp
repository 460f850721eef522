#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "cli_runner.hpp"

namespace sorvane::testing_support {
namespace {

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

TEST(ProgressOnTerminal, DrawsCountsAndKeepsFileNamesFromSteeringTheTerminal) {
  TempRuntime runtime;
  TempRuntime::write_file(runtime.ingest() / "A001.MOV", std::string(5118, 'v'));
  TempRuntime::write_file(runtime.ingest() / "\x1b]0;owned\x07x.mov", "x");
  TempRuntime::write_file(runtime.ingest() / "notes.txt", "n");
  PseudoTerminal terminal;

  ChildProcess job(cli_command({"--cli", "--json"}),
                   child_environment({"KELM_RUNTIME=" + runtime.root().string()}),
                   terminal.slave_path());
  const ProcessResult result = job.wait();
  const std::string drawn = terminal.collected();

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(parse_json_output(result)["ok"], 3) << "the progress line never reaches stdout";
  EXPECT_NE(drawn.find("3/3 files"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("/5.0 KiB"), std::string::npos) << drawn;
  EXPECT_EQ(drawn.find("\x1b]"), std::string::npos) << "a name wrote an escape sequence";
  EXPECT_EQ(drawn.find('\a'), std::string::npos);
}

}  // namespace
}  // namespace sorvane::testing_support
