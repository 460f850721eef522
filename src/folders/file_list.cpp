/*
 * Packs the file names end to end in one string and cuts each out again by the stored end offsets.
 */
#include "folders/file_list.hpp"

#include <algorithm>
#include <stdexcept>

namespace sorvane {

FileList::FileList(const std::vector<std::filesystem::path>& paths) {
  if (!paths.empty()) folder_ = paths.front().parent_path();
  for (const std::filesystem::path& path : paths) push_back(path);
}

void FileList::push_back(const std::filesystem::path& file, bool link) {
  if (file.has_parent_path() && file.parent_path() != folder_) {
    throw std::invalid_argument("file list of " + folder_.string() + ": " + file.string() +
                                " lies in another folder");
  }
  // Read before ends_ grows, this is the new file's index, which keeps links_ sorted for the
  // binary search in is_link().
  if (link) links_.push_back(ends_.size());
  names_ += file.filename().native();
  ends_.push_back(names_.size());
}

// Keeps folder_, so a refilled list still rejects paths of other folders.
void FileList::clear() {
  names_.clear();
  ends_.clear();
  links_.clear();
}

bool FileList::is_link(std::size_t index) const {
  return std::binary_search(links_.begin(), links_.end(), index);
}

std::string_view FileList::name(std::size_t index) const {
  // With a.mov and b.mov, ends_ is {5, 10}, so name(1) is 5 bytes from 5. The view may dangle
  // after push_back().
  const std::uint64_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(names_).substr(begin, ends_[index] - begin);
}

std::vector<std::filesystem::path> FileList::paths() const { return {begin(), end()}; }

}  // namespace sorvane
