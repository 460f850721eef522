#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// The files of a batch: names in one folder, kept as one block of text and an
// offset each (some 25 bytes a frame of a million-frame batch, where a path
// object each took some 350). Reads as a list of full paths.
class FileList {
 public:
  FileList() = default;
  explicit FileList(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // Paths of one folder (tests and small callers); throws std::invalid_argument
  // for paths of different folders.
  FileList(const std::vector<std::filesystem::path>& paths);  // NOLINT: a list of paths

  const std::filesystem::path& folder() const { return folder_; }

  // Adds a file of the folder: a name, or a path whose folder is the list's;
  // link says that the name is a symbolic link to the file.
  void push_back(const std::filesystem::path& file, bool link = false);
  void clear();

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view name(std::size_t index) const;
  // Whether the name is a symbolic link (its target is the file).
  bool is_link(std::size_t index) const;
  std::filesystem::path operator[](std::size_t index) const { return folder_ / name(index); }
  // The full paths, for a caller that keeps them anyway.
  std::vector<std::filesystem::path> paths() const;

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::filesystem::path;
    using difference_type = std::ptrdiff_t;
    using reference = std::filesystem::path;
    iterator() = default;
    iterator(const FileList* list, std::size_t index) : list_(list), index_(index) {}
    std::filesystem::path operator*() const { return (*list_)[index_]; }
    iterator& operator++() {
      ++index_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const iterator& other) const { return index_ == other.index_; }

   private:
    const FileList* list_ = nullptr;
    std::size_t index_ = 0;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  std::filesystem::path folder_;
  std::string names_;
  std::vector<std::uint64_t> ends_;  // where each name ends in names_
  std::vector<std::size_t> links_;   // the indexes of links, rising: links are rare
};

}  // namespace sorvane
