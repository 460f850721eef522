/*
 * Checks that a runtime tree that cannot be created ends the program with status 6 and a single
 * line on stderr giving path and reason.
 */
#include <gtest/gtest.h>

#include "cli_runner.hpp"

namespace sorvane::testing_support {
namespace {

TEST(RuntimeStart, TreeThatCannotBeCreatedEndsWithPathAndReason) {
  TempRuntime runtime;
  // A directory below a regular file fails with ENOTDIR even for root, whom permission bits would
  // not stop.
  const auto blocker = testing_support::write_file(runtime.root() / "plain-file", "x");
  const std::filesystem::path wanted = blocker / "tree";

  const ProcessResult result = run_cli(wanted, {"--cli", "--json"});

  EXPECT_EQ(result.exit_code, 6);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_NE(result.err.find(blocker.string()), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Not a directory"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace sorvane::testing_support
