#include "folders/failure_causes.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#include "fileops/filing_error.hpp"

namespace sorvane::detail {
namespace {

std::exception_ptr errno_failure(int error) {
  return std::make_exception_ptr(std::system_error(error, std::generic_category(), "a.mov"));
}

// Causes come in the order first met, each counted whole with its first names,
// in plain words whether the system or the filing named them.
TEST(FailureCauses, GroupsByWordKeepingTheFirstNames) {
  FailureCauses causes;
  for (const char* name : {"a.mov", "b.mov", "c.mov", "d.mov", "e.mov"}) {
    causes.add(errno_failure(ENOTCONN), "not_connected", name);
  }
  causes.add(std::make_exception_ptr(std::system_error(FilingError::checksum_mismatch)),
             "checksum_mismatch", "x.wav");

  ASSERT_EQ(causes.causes().size(), 2u);
  const FailureCause& first = causes.causes()[0];
  EXPECT_EQ(first.err, "not_connected");
  EXPECT_EQ(first.cause, "Transport endpoint is not connected");
  EXPECT_EQ(first.count, 5u);
  EXPECT_EQ(first.first_files, (std::vector<std::string>{"a.mov", "b.mov", "c.mov"}));
  const FailureCause& second = causes.causes()[1];
  EXPECT_EQ(second.cause, "the copy read back does not hold the bytes read from the file");
  EXPECT_EQ(second.count, 1u);
}

}  // namespace
}  // namespace sorvane::detail
