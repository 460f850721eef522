#include "fileops/fuse_drive.hpp"

#include <sys/statfs.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace sorvane::detail {
namespace {

constexpr long FUSE_MAGIC = 0x65735546;

// The answers for the folders asked about last: a job asks about the same few
// folders (00_INGEST, the category folders, the backup) for every file, and a
// folder's file system changes only when a drive is mounted again, which ends
// the job (DriveWatch) and makes the next one start afresh.
class FolderAnswers {
 public:
  static constexpr std::size_t KEPT = 16;

  std::optional<bool> find(const std::filesystem::path& folder) {
    const std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(answers_, folder, &Answer::first);
    if (found == answers_.end()) return std::nullopt;
    return found->second;
  }
  void add(std::filesystem::path folder, bool kept) {
    const std::lock_guard lock(mutex_);
    if (answers_.size() == KEPT) answers_.erase(answers_.begin());
    answers_.emplace_back(std::move(folder), kept);
  }
  void clear() {
    const std::lock_guard lock(mutex_);
    answers_.clear();
  }

 private:
  using Answer = std::pair<std::filesystem::path, bool>;
  std::mutex mutex_;
  std::vector<Answer> answers_;
};

FolderAnswers& folder_answers() {
  static FolderAnswers answers;
  return answers;
}

bool asked_of_file_system(const std::filesystem::path& path) {
  struct statfs found {};
  if (::statfs(path.c_str(), &found) != 0 &&
      ::statfs(path.has_parent_path() ? path.parent_path().c_str() : ".", &found) != 0) {
    return true;
  }
  return found.f_type != FUSE_MAGIC;
}

}  // namespace

bool inode_numbers_kept(const std::filesystem::path& path) {
  // Asked of files: a file shares its folder's file system.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  if (const std::optional<bool> known = folder_answers().find(folder)) return *known;
  const bool kept = asked_of_file_system(path);
  folder_answers().add(folder, kept);
  return kept;
}

void forget_file_systems() { folder_answers().clear(); }

bool held_by_driver(int fd) { return !inode_numbers_kept(fd); }

bool inode_numbers_kept(int dir_fd) {
  struct statfs found {};
  return ::fstatfs(dir_fd, &found) != 0 || found.f_type != FUSE_MAGIC;
}

}  // namespace sorvane::detail
