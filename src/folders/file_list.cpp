/*
 * Keeps a batch's file names end to end in one string, with the folder stored once and an end
 * offset per name.
 */
#include "folders/file_list.hpp"

#include <stdexcept>

namespace sorvane {

FileList::FileList(const std::vector<std::filesystem::path>& paths) {
  if (!paths.empty()) folder_ = paths.front().parent_path();
  for (const std::filesystem::path& path : paths) push_back(path);
}

void FileList::push_back(const std::filesystem::path& file) {
  // Throws before anything is appended, so a refused path leaves the list unchanged.
  if (file.has_parent_path() && file.parent_path() != folder_) {
    throw std::invalid_argument("file list of " + folder_.string() + ": " + file.string() +
                                " lies in another folder");
  }
  names_ += file.filename().native();
  ends_.push_back(names_.size());
}

void FileList::clear() {
  names_.clear();
  ends_.clear();
}

std::string_view FileList::name(std::size_t index) const {
  // After "a.mov" and "bc.mov", ends_ is {5, 11}, so name(1) takes 6 bytes from offset 5.
  const std::uint64_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(names_).substr(begin, ends_[index] - begin);
}

std::vector<std::filesystem::path> FileList::paths() const { return {begin(), end()}; }

}  // namespace sorvane
