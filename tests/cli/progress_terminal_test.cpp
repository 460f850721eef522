/*
 * Runs the program with its streams on a pseudo-terminal or collected by the test, to check when
 * the progress line appears and what it may contain. Both tests stage the same three files, wait
 * for the child and only then ask the terminal for its output. That order matters, because
 * collected joins a reader that goes on until the last writer has closed; it can be called only
 * once.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "cli_runner.hpp"
#include "pseudo_terminal.hpp"

namespace sorvane::testing_support {
namespace {

void stage_batch(TempRuntime& runtime) {
  // 5118 + 1 + 1 bytes make 5120, the 5.0 KiB expected on the last progress line.
  testing_support::write_file(runtime.ingest() / "A001.MOV", std::string(5118, 'v'));
  // The name holds a sequence that sets a terminal's title. The escape \x07 ends before the x,
  // which is no hex digit.
  testing_support::write_file(runtime.ingest() / "\x1b]0;owned\x07x.mov", "x");
  testing_support::write_file(runtime.ingest() / "notes.txt", "n");
}

TEST(ProgressOnTerminal, DrawsFilesBytesAndKeepsFileNamesFromSteeringTheTerminal) {
  TempRuntime runtime;
  stage_batch(runtime);
  PseudoTerminal terminal;

  ChildProcess job(cli_command({"--cli", "--json"}),
                   child_environment({"KELM_RUNTIME=" + runtime.root().string()}),
                   terminal.slave_path(), terminal.slave_path());
  const ProcessResult result = job.wait();
  const std::string drawn = terminal.collected();

  EXPECT_EQ(result.exit_code, 0);
  // Stdout and stderr share the terminal here, so the progress line and the JSON result are found
  // in one text.
  EXPECT_NE(drawn.find("\r3/3 files  5.0 KiB/5.0 KiB"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("\"ok\":3"), std::string::npos) << "the result follows: " << drawn;
  EXPECT_EQ(drawn.find("\x1b]"), std::string::npos) << "a name wrote an escape sequence";
  EXPECT_EQ(drawn.find('\a'), std::string::npos);
}

// A script that collects either stream gets no progress line on either.
TEST(ProgressOnTerminal, NoLineWhenStdoutOrStderrIsNotATerminal) {
  for (const bool stdout_on_terminal : {false, true}) {
    SCOPED_TRACE(stdout_on_terminal ? "stderr collected" : "stdout collected");
    TempRuntime runtime;
    stage_batch(runtime);
    PseudoTerminal terminal;
    const std::filesystem::path on_terminal = terminal.slave_path();
    const std::filesystem::path collected;  // a file the test reads

    ChildProcess job(cli_command({"--cli", "--json"}),
                     child_environment({"KELM_RUNTIME=" + runtime.root().string()}),
                     stdout_on_terminal ? collected : on_terminal,
                     stdout_on_terminal ? on_terminal : collected);
    const ProcessResult result = job.wait();
    const std::string drawn = terminal.collected();

    EXPECT_EQ(result.exit_code, 0);
    // One stream went to the terminal and the other to the test, so all three texts are searched,
    // for the wording of the line and for the erase-to-end-of-line sequence.
    for (const std::string& text : {drawn, result.err, result.out}) {
      EXPECT_EQ(text.find(" files  "), std::string::npos) << text;
      EXPECT_EQ(text.find("\x1b[K"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace sorvane::testing_support
