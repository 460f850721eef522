/*
 * Turns an errno value or a cancellation into a std::filesystem::filesystem_error carrying the
 * paths concerned, so a caller can catch one exception type for both.
 */
#include "fileops/sys_error.hpp"

#include <system_error>

namespace sorvane::detail {

// The generic category reads err as a POSIX number, so code() can be compared with std::errc:
// ENOENT equals no_such_file_or_directory.
void throw_errno(int err, const std::string& what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(what, path,
                                          std::error_code(err, std::generic_category()));
}

void throw_errno(int err, const std::string& what, const std::filesystem::path& path1,
                 const std::filesystem::path& path2) {
  throw std::filesystem::filesystem_error(what, path1, path2,
                                          std::error_code(err, std::generic_category()));
}

void throw_cancelled(const std::string& what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(what, path,
                                          std::make_error_code(std::errc::operation_canceled));
}

}  // namespace sorvane::detail
