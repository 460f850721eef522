#include "fileops/no_clobber_rename.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fileops/linux_calls.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane::detail {
namespace {

RenameOutcome link_then_unlink(int from_dir_fd, const std::filesystem::path& from_name,
                               int to_dir_fd, const std::filesystem::path& to_name,
                               const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::linkat(from_dir_fd, from_name.c_str(), to_dir_fd, to_name.c_str(), 0) != 0) {
    if (errno == EEXIST) return RenameOutcome::name_taken;
    if (errno == EXDEV) return RenameOutcome::cross_device;
    throw_errno(errno, "cannot link", from, to);
  }
  if (::unlinkat(from_dir_fd, from_name.c_str(), 0) != 0) {
    throw_errno(errno, "linked but cannot remove the old name", from, to);
  }
  return RenameOutcome::renamed;
}

}  // namespace

RenameOutcome rename_no_clobber(int from_dir_fd, const std::filesystem::path& from_name,
                                int to_dir_fd, const std::filesystem::path& to_name,
                                bool use_noreplace, const std::filesystem::path& from,
                                const std::filesystem::path& to) {
  if (use_noreplace) {
    if (linux_calls::rename_no_replace(from_dir_fd, from_name.c_str(), to_dir_fd,
                                       to_name.c_str()) == 0) {
      return RenameOutcome::renamed;
    }
    if (errno == EEXIST) return RenameOutcome::name_taken;
    if (errno == EXDEV) return RenameOutcome::cross_device;
    if (errno != EINVAL) throw_errno(errno, "cannot rename", from, to);
  }
  return link_then_unlink(from_dir_fd, from_name, to_dir_fd, to_name, from, to);
}

}  // namespace sorvane::detail
