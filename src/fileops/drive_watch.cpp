#include "fileops/drive_watch.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "fileops/fuse_drive.hpp"
#include "fileops/linux_calls.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane {
namespace {

// /proc/self/mountinfo writes a space, a tab, a newline and a backslash as
// three octal digits after a backslash.
std::string unescaped(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        text += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    text += field[i];
  }
  return text;
}

bool lies_under(const std::filesystem::path& folder, const std::string& mount_point) {
  const std::string text = folder.string();
  return mount_point == "/" || text == mount_point ||
         (text.starts_with(mount_point) && text[mount_point.size()] == '/');
}

struct Mount {
  std::string source;  // the device, or the share's address
  std::string point;
};

// The mount that holds folder (the one mounted last, deepest, on its device).
// Empty when the mount table does not list it.
Mount mount_of(const std::filesystem::path& folder, dev_t device) {
  std::error_code ignored;
  const std::filesystem::path real = std::filesystem::weakly_canonical(folder, ignored);
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::ifstream mounts("/proc/self/mountinfo");
  std::string best_point;
  std::string best_source;
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, mount_point;
    fields >> id >> parent >> numbers >> root >> mount_point;
    const auto separator = line.find(" - ");
    if (numbers != wanted || separator == std::string::npos) continue;
    std::istringstream tail(line.substr(separator + 3));
    std::string type, source;
    tail >> type >> source;
    mount_point = unescaped(mount_point);
    if (lies_under(real, mount_point) && mount_point.size() >= best_point.size()) {
      best_point = mount_point;
      best_source = unescaped(source);
    }
  }
  return {best_source, best_point};
}

bool on_mount(const std::filesystem::path& path, const detail::linux_calls::MountOfPath& mount) {
  detail::linux_calls::MountOfPath now;
  return !path.empty() && detail::linux_calls::mount_of_path(path.c_str(), now) == 0 &&
         now.device == mount.device && now.mount_id == mount.mount_id;
}

}  // namespace

DriveGone::DriveGone(const std::string& drive)
    : std::runtime_error("the drive " + drive +
                         " is gone; the job stopped and wrote nothing more to it"),
      drive_(drive) {}

DriveWatch::DriveWatch(const std::vector<std::filesystem::path>& folders) {
  // A drive mounted again since the last job may hold another file system.
  detail::forget_file_systems();
  for (const std::filesystem::path& folder : folders) watch(folder);
}

void DriveWatch::watch(const std::filesystem::path& folder) {
  detail::linux_calls::MountOfPath found;
  if (detail::linux_calls::mount_of_path(folder.c_str(), found) != 0) {
    detail::throw_errno(errno, "cannot read the status of", folder);
  }
  for (const Watched& watched : watched_) {
    if (watched.mount.device == found.device && watched.mount.mount_id == found.mount_id) return;
  }
  const Mount mount = mount_of(folder, found.device);
  watched_.push_back(
      {folder, mount.point, found,
       mount.point.empty() ? folder.string() : mount.source + " mounted at " + mount.point});
}

void DriveWatch::require_present() const {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  const std::int64_t last = last_look_.load(std::memory_order_relaxed);
  if (last != 0 && now - last < std::chrono::nanoseconds(LOOK_EVERY).count()) return;
  // A FUSE drive whose driver is gone answers ENOTCONN; a dropped share's
  // bare mount point lies on the file system below. A folder removed from a
  // drive still there is no drive gone: its mount point tells.
  for (const Watched& watched : watched_) {
    if (!on_mount(watched.folder, watched.mount) && !on_mount(watched.mount_point, watched.mount)) {
      throw DriveGone(watched.drive);
    }
  }
  last_look_.store(now, std::memory_order_relaxed);
}

}  // namespace sorvane
