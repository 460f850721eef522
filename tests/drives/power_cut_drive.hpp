#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "drives/mounted_image.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace sorvane::testing_support {

// What a disk held at the moment of a power cut, checked and mounted as the
// next boot does.
struct CutDrive {
  std::unique_ptr<MountedImage> mounted;
  std::string fsck_output;  // what e2fsck -fy said while it repaired the clone

  const std::filesystem::path& path() const { return mounted->path(); }
};

// An ext4 drive whose power can be cut at any moment while a job writes to it.
//
// The ext4 image lies on an XFS image (kernel driver), which clones files. The
// ext4 image is attached to a loop device that writes into its backing file
// through the host's page cache; cut() clones that backing file with
// cp --reflink=always. The clone (FICLONE) first writes back and waits for the
// backing file's cached pages, and holds the file's lock while it shares the
// extents, so it holds every write the loop device has completed and none
// after: the blocks ext4 submitted are in it, and whatever ext4 still kept in
// its own caches (data not yet written back, a journal transaction not yet
// committed) is not, exactly what a disk that has completed those writes holds
// when the power goes. The running job is not disturbed. The clone is then
// checked with e2fsck -fy and mounted, as the next boot would.
class PowerCutDrive {
 public:
  explicit PowerCutDrive(std::size_t size_mib)
      // 300 MiB: the smallest XFS mkfs.xfs makes; the image is sparse.
      : host_(FileSystem::xfs, std::max<std::size_t>(300, 2 * size_mib + 64)) {
    const std::filesystem::path image = host_.path() / "drive.img";
    std::ofstream(image, std::ios::binary).close();
    std::filesystem::resize_file(image, size_mib << 20);
    must_run({"mkfs.ext4", "-q", "-F", image});
    drive_ = std::make_unique<MountedImage>(FileSystem::ext4, ExistingImage{image}, dir_ / "drive");
  }

  // The drive as the running job sees it.
  const std::filesystem::path& path() const { return drive_->path(); }

  // The power cut now: the disk's state cloned, checked and mounted on a folder
  // of its own. The live drive goes on as if nothing happened.
  CutDrive cut() {
    const std::string name = "cut-" + std::to_string(++cuts_);
    const std::filesystem::path clone = host_.path() / (name + ".img");
    must_run({"cp", "--reflink=always", drive_->image(), clone});
    // 0: clean, 1: errors corrected; anything else left the clone unusable.
    const ProcessResult checked =
        run_process({"e2fsck", "-fy", clone.string()}, child_environment({}));
    if (checked.exit_code != 0 && checked.exit_code != 1) {
      throw std::runtime_error("e2fsck -fy of the cut drive failed (" +
                               std::to_string(checked.exit_code) + "):\n" + checked.out +
                               checked.err);
    }
    CutDrive cut;
    cut.fsck_output = checked.out;
    cut.mounted =
        std::make_unique<MountedImage>(FileSystem::ext4, ExistingImage{clone}, dir_ / name);
    return cut;
  }

 private:
  TempDir dir_;
  MountedImage host_;
  std::unique_ptr<MountedImage> drive_;
  int cuts_ = 0;
};

}  // namespace sorvane::testing_support
