#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace sorvane::testing_support {

// The file systems the drive tests mount, each the way a Linux desktop mounts it.
enum class FileSystem { ext4, tmpfs, exfat, ntfs, xfs, btrfs };

// An image file that exists already, to be mounted as it is.
struct ExistingImage {
  std::filesystem::path path;
};

inline const char* name_of(FileSystem fs) {
  switch (fs) {
    case FileSystem::ext4:
      return "ext4";
    case FileSystem::tmpfs:
      return "tmpfs";
    case FileSystem::exfat:
      return "exfat";
    case FileSystem::ntfs:
      return "ntfs";
    case FileSystem::xfs:
      return "xfs";
    case FileSystem::btrfs:
      return "btrfs";
  }
  return "?";
}

// Runs a setup command; a command that fails throws, naming what it said, so
// that a test that cannot set itself up fails loudly.
inline void must_run(const std::vector<std::string>& argv) {
  const ProcessResult result = run_process(argv, child_environment({}));
  if (result.exit_code != 0) {
    std::string line;
    for (const std::string& word : argv) line += word + " ";
    throw std::runtime_error("setup command failed (" + std::to_string(result.exit_code) +
                             "): " + line + "\n" + result.out + result.err);
  }
}

inline std::string first_line_of(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// A fresh file system of size_mib MiB mounted on a temporary folder: an image
// attached to a loop device (losetup -f --show) and mounted by the kernel driver
// (ext4, xfs, btrfs) or the FUSE driver a desktop uses (exfat-fuse, ntfs-3g); tmpfs needs no
// image. The loop device is detached right after the mount (it goes when the
// mount does). The tests run in a private mount namespace (see CMakeLists.txt),
// so even a crash leaves no mount behind; the destructor unmounts all the same.
class MountedImage {
 public:
  // Mounted on at, an existing folder, or else on a folder of its own.
  MountedImage(FileSystem fs, std::size_t size_mib, std::filesystem::path at = {}) : fs_(fs) {
    const std::filesystem::path mount_point = at.empty() ? dir_ / "mnt" : at;
    std::filesystem::create_directories(mount_point);
    const std::string size = std::to_string(size_mib);
    if (fs == FileSystem::tmpfs) {
      must_run({"mount", "-t", "tmpfs", "-o", "size=" + size + "m", "tmpfs", mount_point});
      mount_point_ = mount_point;
      return;
    }
    const std::filesystem::path image = dir_ / "image";
    std::ofstream(image, std::ios::binary).close();
    std::filesystem::resize_file(image, size_mib << 20);
    switch (fs) {
      case FileSystem::ext4:
        must_run({"mkfs.ext4", "-q", "-F", image});
        break;
      case FileSystem::exfat:
        must_run({"mkfs.exfat", image});
        break;
      case FileSystem::ntfs:
        must_run({"mkfs.ntfs", "-F", "-Q", image});
        break;
      case FileSystem::xfs:
        must_run({"mkfs.xfs", "-q", "-f", image});
        break;
      case FileSystem::btrfs:
        must_run({"mkfs.btrfs", "-q", "-f", image});
        break;
      case FileSystem::tmpfs:
        break;
    }
    image_ = image;
    mount_image(mount_point);
  }

  // An image made elsewhere (a clone, say), mounted on at.
  MountedImage(FileSystem fs, const ExistingImage& image, const std::filesystem::path& at)
      : fs_(fs), image_(image.path) {
    std::filesystem::create_directories(at);
    mount_image(at);
  }

  // Never throws: a throw from here would end the test program. A mount that
  // cannot be undone goes with the test's mount namespace.
  ~MountedImage() {
    if (mount_point_.empty()) return;
    try {
      if (run_process({"umount", mount_point_}, child_environment({})).exit_code != 0) {
        run_process({"umount", "-l", mount_point_}, child_environment({}));
      }
    } catch (...) {
    }
  }
  MountedImage(const MountedImage&) = delete;
  MountedImage& operator=(const MountedImage&) = delete;

  const std::filesystem::path& path() const { return mount_point_; }
  FileSystem file_system() const { return fs_; }
  const std::filesystem::path& image() const { return image_; }

  // A plain unmount, as a desktop ejecting the drive does: it fails while any
  // process holds a file or a working folder on it. Returns what umount said
  // when it failed, empty when it succeeded.
  std::string unmount() {
    const ProcessResult result = run_process({"umount", mount_point_}, child_environment({}));
    if (result.exit_code != 0) return "umount failed: " + result.err;
    mount_point_.clear();
    return {};
  }

  // The drive pulled: the FUSE driver's process killed (SIGKILL, found by its
  // mount point), so that what it had not yet written never reaches the image,
  // and the dead mount taken away as a desktop does. exFAT and NTFS only.
  void pull() {
    const pid_t driver = fuse_driver_pid();
    if (driver <= 0) throw std::runtime_error("no FUSE driver serves " + mount_point_.string());
    ::kill(driver, SIGKILL);
    if (!wait_until_gone(driver)) throw std::runtime_error("the FUSE driver did not end");
    pulled_at_ = mount_point_;
    if (run_process({"umount", mount_point_}, child_environment({})).exit_code != 0) {
      must_run({"umount", "-l", mount_point_});
    }
    mount_point_.clear();
  }

  // The drive plugged in again: checked and repaired as a desktop's prompt does
  // (fsck.exfat -y, ntfsfix), then mounted where it was.
  void plug_back() {
    if (fs_ == FileSystem::exfat) {
      // 1: errors were found and fixed.
      const ProcessResult checked =
          run_process({"fsck.exfat", "-y", image_}, child_environment({}));
      if (checked.exit_code != 0 && checked.exit_code != 1) {
        throw std::runtime_error("fsck.exfat failed: " + checked.out + checked.err);
      }
    } else {
      must_run({"ntfsfix", image_});
    }
    mount_image(pulled_at_);
  }

 private:
  void mount_image(const std::filesystem::path& mount_point) {
    const ProcessResult attached =
        run_process({"losetup", "-f", "--show", image_}, child_environment({}));
    if (attached.exit_code != 0) throw std::runtime_error("losetup failed: " + attached.err);
    const std::string device = first_line_of(attached.out);
    try {
      switch (fs_) {
        case FileSystem::ext4:
          must_run({"mount", "-t", "ext4", device, mount_point});
          break;
        case FileSystem::exfat:
          must_run({"mount.exfat-fuse", device, mount_point});
          break;
        case FileSystem::ntfs:
          must_run({"ntfs-3g", device, mount_point});
          break;
        case FileSystem::xfs:
          must_run({"mount", "-t", "xfs", device, mount_point});
          break;
        case FileSystem::btrfs:
          must_run({"mount", "-t", "btrfs", device, mount_point});
          break;
        case FileSystem::tmpfs:
          break;
      }
    } catch (...) {
      run_process({"losetup", "-d", device}, child_environment({}));
      throw;
    }
    mount_point_ = mount_point;
    // Busy now: detaching marks it to go with the mount.
    run_process({"losetup", "-d", device}, child_environment({}));
  }

  // The process whose command line names the mount point: the FUSE driver.
  pid_t fuse_driver_pid() const {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream file(entry.path() / "cmdline", std::ios::binary);
      const std::string cmdline{std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>()};
      std::vector<std::string> args;
      std::size_t start = 0;
      for (std::size_t end; (end = cmdline.find('\0', start)) != std::string::npos;
           start = end + 1) {
        args.push_back(cmdline.substr(start, end - start));
      }
      if (args.size() < 2) continue;
      const std::string program = std::filesystem::path(args[0]).filename();
      if (program == "mount" || program == "umount") continue;
      for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == mount_point_.string()) return std::stoi(name);
      }
    }
    return -1;
  }

  static bool wait_until_gone(pid_t pid) {
    for (int i = 0; i < 2000; ++i) {
      if (::kill(pid, 0) != 0) return true;
      std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat_file, line);
      const auto close = line.rfind(')');
      if (close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z') {
        return true;  // reaped by whoever is its parent, not by us
      }
      ::usleep(5000);
    }
    return false;
  }

  FileSystem fs_;
  TempDir dir_;
  std::filesystem::path image_;
  std::filesystem::path mount_point_;
  std::filesystem::path pulled_at_;
};

}  // namespace sorvane::testing_support
