/*
 * Checks how a stored exception is reduced to a one-word kind and to a single line of text. System
 * errors are named after their error code, other exceptions after their class, and whatever fits
 * neither gets a general word.
 */
#include "core/failure_kind.hpp"

#include <filesystem>
#include <future>
#include <new>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

namespace sorvane {
namespace {

template <typename Failure>
std::exception_ptr caught(Failure failure) {
  // The argument is held by its concrete type, so the stored exception is not sliced down to a
  // base class.
  return std::make_exception_ptr(failure);
}

TEST(FailureKind, NamesTheKindInOneWord) {
  // An error number without a name keeps its digits, as in errno_9999, and a code from the future
  // category gets its own prefix so it cannot pass for an errno. The derived invalid_argument must
  // not be reported as its base logic_error.
  const std::pair<std::exception_ptr, std::string> cases[] = {
      {caught(std::system_error(EACCES, std::generic_category())), "permission_denied"},
      {caught(std::system_error(ENOSPC, std::system_category())), "no_space_on_device"},
      {caught(std::filesystem::filesystem_error("copy", "/a",
                                                std::make_error_code(std::errc::file_too_large))),
       "file_too_large"},
      {caught(std::system_error(EXDEV, std::generic_category())), "cross_device_link"},
      {caught(std::system_error(EIO, std::generic_category())), "io_error"},
      {caught(std::system_error(ENAMETOOLONG, std::generic_category())), "filename_too_long"},
      {caught(std::system_error(9999, std::generic_category())), "errno_9999"},
      {caught(std::system_error(std::make_error_code(std::future_errc::no_state))),
       "future_" + std::to_string(static_cast<int>(std::future_errc::no_state))},
      {caught(std::bad_alloc()), "not_enough_memory"},
      {caught(std::runtime_error("x")), "runtime_error"},
      {caught(std::logic_error("x")), "logic_error"},
      {caught(std::invalid_argument("x")), "invalid_argument"},
      {caught(std::bad_cast()), "exception"},
      {caught(42), "unknown"},
      {std::exception_ptr(), "unknown"},
  };
  for (const auto& [failure, kind] : cases) {
    EXPECT_EQ(failure_kind(failure), kind);
  }
}

TEST(FailureKind, DescriptionIsOneLineWithKindAndMessage) {
  // The newline becomes the four characters \x0a, which keeps the description on one line.
  EXPECT_EQ(describe_failure(caught(std::runtime_error("bad\nthing"))),
            "runtime_error: bad\\x0athing");
  const std::string described = describe_failure(caught(std::filesystem::filesystem_error(
      "cannot copy", "/in/a.mov", std::make_error_code(std::errc::no_space_on_device))));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(described.rfind("no_space_on_device: ", 0), 0u) << described;
  EXPECT_NE(described.find("/in/a.mov"), std::string::npos) << described;
  EXPECT_EQ(describe_failure(caught(42)).rfind("unknown: ", 0), 0u);
}

}  // namespace
}  // namespace sorvane
