#include "fileops/file_clone.hpp"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "fileops/linux_calls.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane::detail {
namespace {

// File systems (by device number) that have answered a clone with "not
// supported". The kernel reports that only once both files are known to lie on
// the same file system (files on two different ones give EXDEV), so the source's
// device stands for the target's as well. EINVAL is not remembered: some file
// systems give it for one pair of files (differing per-file flags) but clone
// others. A wrong entry would only cost a clone, never a copy's correctness.
class CloneRefusals {
 public:
  bool contains(dev_t device) {
    const std::lock_guard lock(mutex_);
    return std::find(devices_.begin(), devices_.end(), device) != devices_.end();
  }
  void add(dev_t device) {
    const std::lock_guard lock(mutex_);
    if (std::find(devices_.begin(), devices_.end(), device) == devices_.end())
      devices_.push_back(device);
  }

 private:
  std::mutex mutex_;
  std::vector<dev_t> devices_;
};

CloneRefusals& clone_refusals() {
  static CloneRefusals refusals;
  return refusals;
}

bool is_clone_unsupported(int err) { return err == EOPNOTSUPP || err == ENOTTY; }

}  // namespace

// No truncate after a failed clone: on ext4 a truncated file is flushed to disk
// when it is closed, which would cost a flush per file.
bool clone_whole_file(int from_fd, int to_fd, dev_t from_device) {
  if (clone_refusals().contains(from_device)) return false;
  if (retry_on_eintr([&] { return linux_calls::clone_file(to_fd, from_fd); }) == 0) return true;
  if (is_clone_unsupported(errno)) clone_refusals().add(from_device);
  return false;
}

}  // namespace sorvane::detail
