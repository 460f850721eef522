#include "mhl/directory_hash.hpp"

#include <algorithm>
#include <set>

#include "mhl/hasher.hpp"
#include "mhl/ignore_patterns.hpp"

namespace sorvane::mhl {

Digest list_hash(HashFormat format, std::vector<Digest> hashes) {
  std::ranges::sort(hashes, [](const Digest& a, const Digest& b) { return a.hex() < b.hex(); });
  Hasher hasher(format);
  for (const Digest& hash : hashes) hasher.update(hash.bytes().data(), hash.size());
  return hasher.digest();
}

DirectoryHashes directory_hashes(HashFormat format, const std::vector<DirectoryChild>& children) {
  std::vector<Digest> contents;
  std::vector<Digest> structures;
  Hasher hasher(format);
  for (const DirectoryChild& child : children) {
    contents.push_back(child.content);
    hasher.update(child.name);
    hasher.update(child.structure.bytes().data(), child.structure.size());
    structures.push_back(hasher.digest());
  }
  return {list_hash(format, std::move(contents)), list_hash(format, std::move(structures))};
}

std::map<std::filesystem::path, DirectoryHashes> tree_hashes(HashFormat format,
                                                             const std::vector<TreeFile>& files) {
  // Children per folder: files first, then sub-folders once they are known.
  std::map<std::filesystem::path, std::vector<DirectoryChild>> children;
  std::set<std::filesystem::path> folders{""};
  for (const TreeFile& file : files) {
    if (is_ignored_path(file.path)) continue;
    const std::filesystem::path parent = file.path.parent_path();
    children[parent].push_back({file.path.filename().string(), file.hash, file.hash});
    for (auto folder = parent; !folder.empty(); folder = folder.parent_path()) {
      folders.insert(folder);
    }
  }
  // Deepest folders first, so a folder's sub-folders are done before it.
  std::vector<std::filesystem::path> order(folders.begin(), folders.end());
  const auto depth = [](const std::filesystem::path& p) {
    return std::distance(p.begin(), p.end());
  };
  std::ranges::stable_sort(order,
                           [&](const auto& a, const auto& b) { return depth(a) > depth(b); });

  std::map<std::filesystem::path, DirectoryHashes> hashes;
  for (const auto& folder : order) {
    const DirectoryHashes own = directory_hashes(format, children[folder]);
    hashes[folder] = own;
    if (!folder.empty()) {
      children[folder.parent_path()].push_back(
          {folder.filename().string(), own.content, own.structure});
    }
  }
  return hashes;
}

}  // namespace sorvane::mhl
