#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "cli_runner.hpp"
#include "pseudo_terminal.hpp"

namespace sorvane::testing_support {
namespace {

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
