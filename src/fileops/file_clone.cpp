#include "fileops/file_clone.hpp"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "fileops/linux_calls.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane::detail {
namespace {

// File systems that have answered a clone with "not supported", by device
// number and mount: a device number alone is given to another file system once
// its drive is gone (a loop device, a FUSE drive, a card reader's next card). The
// kernel reports that only once both files are known to lie on the same file
// system (files on two different ones give EXDEV), so the source's mount stands
// for the target's as well. EINVAL is not remembered: some file systems give it
// for one pair of files (differing per-file flags) but clone others. A wrong
// entry would only cost a clone, never a copy's correctness.
auto same_as(const linux_calls::MountOfPath& mount) {
  return [&mount](const linux_calls::MountOfPath& known) {
    return known.device == mount.device && known.mount_id == mount.mount_id;
  };
}

class CloneRefusals {
 public:
  bool contains(const linux_calls::MountOfPath& mount) {
    const std::lock_guard lock(mutex_);
    return std::find_if(mounts_.begin(), mounts_.end(), same_as(mount)) != mounts_.end();
  }
  void add(const linux_calls::MountOfPath& mount) {
    const std::lock_guard lock(mutex_);
    if (std::find_if(mounts_.begin(), mounts_.end(), same_as(mount)) == mounts_.end())
      mounts_.push_back(mount);
  }

 private:
  std::mutex mutex_;
  std::vector<linux_calls::MountOfPath> mounts_;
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
  linux_calls::MountOfPath mount{from_device, 0};
  linux_calls::mount_of_file(from_fd, mount);
  mount.device = from_device;
  if (clone_refusals().contains(mount)) return false;
  if (retry_on_eintr([&] { return linux_calls::clone_file(to_fd, from_fd); }) == 0) return true;
  if (is_clone_unsupported(errno)) clone_refusals().add(mount);
  return false;
}

}  // namespace sorvane::detail
