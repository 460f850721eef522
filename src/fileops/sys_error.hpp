#pragma once

#include <cerrno>
#include <filesystem>
#include <string>

namespace sorvane::detail {

// Throws std::filesystem::filesystem_error with the errno value err as its code.
[[noreturn]] void throw_errno(int err, const std::string& what, const std::filesystem::path& path);
[[noreturn]] void throw_errno(int err, const std::string& what, const std::filesystem::path& path1,
                              const std::filesystem::path& path2);

// Throws std::filesystem::filesystem_error with std::errc::operation_canceled.
[[noreturn]] void throw_cancelled(const std::string& what, const std::filesystem::path& path);

// Calls op until it stops failing with EINTR and returns its last result.
template <typename Op>
auto retry_on_eintr(Op op) {
  for (;;) {
    auto result = op();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace sorvane::detail
