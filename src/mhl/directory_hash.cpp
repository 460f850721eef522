#include "mhl/directory_hash.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "mhl/hasher.hpp"
#include "mhl/ignore_patterns.hpp"

namespace sorvane::mhl {
namespace {

// A folder's path inside the tree ("" for the root), as its files' paths hold it.
std::string_view parent_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool has_ignored_name(std::string_view path) {
  for (std::string_view rest = path;;) {
    const std::size_t slash = rest.find('/');
    if (is_ignored_name(rest.substr(0, slash))) return true;
    if (slash == std::string_view::npos) return false;
    rest.remove_prefix(slash + 1);
  }
}

std::size_t depth_of(std::string_view folder) {
  return folder.empty() ? 0 : 1 + static_cast<std::size_t>(std::ranges::count(folder, '/'));
}

}  // namespace

// Bytes in order are hex texts in order: each byte gives two digits, and the digits
// sort as the nibbles they stand for.
Digest list_hash(HashFormat format, std::vector<Digest> hashes) {
  std::ranges::sort(hashes, [](const Digest& a, const Digest& b) {
    return std::ranges::lexicographical_compare(a.bytes(), b.bytes());
  });
  Hasher hasher(format);
  for (const Digest& hash : hashes) hasher.update(hash.bytes().data(), hash.size());
  return hasher.digest();
}

DirectoryHashes directory_hashes(HashFormat format, const std::vector<DirectoryChild>& children) {
  std::vector<Digest> contents;
  std::vector<Digest> structures;
  contents.reserve(children.size());
  structures.reserve(children.size());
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
  // Children per folder, keyed by the folder's path text: files first, then
  // sub-folders once they are known.
  std::unordered_map<std::string_view, std::vector<DirectoryChild>> children;
  children[""];
  for (const TreeFile& file : files) {
    const std::string_view path = file.path;
    if (has_ignored_name(path)) continue;
    const std::string_view parent = parent_of(path);
    children[parent].push_back({std::string(name_of(path)), file.hash, file.hash});
    for (auto folder = parent; !folder.empty(); folder = parent_of(folder)) children[folder];
  }
  // Deepest folders first, so a folder's sub-folders are done before it.
  std::vector<std::string_view> order;
  order.reserve(children.size());
  for (const auto& [folder, unused] : children) order.push_back(folder);
  std::ranges::sort(order, [](std::string_view a, std::string_view b) {
    const std::size_t depth_a = depth_of(a);
    const std::size_t depth_b = depth_of(b);
    return depth_a != depth_b ? depth_a > depth_b : a < b;
  });

  std::map<std::filesystem::path, DirectoryHashes> hashes;
  for (const std::string_view folder : order) {
    const DirectoryHashes own = directory_hashes(format, children[folder]);
    hashes.emplace(std::filesystem::path(folder), own);
    if (!folder.empty()) {
      children[parent_of(folder)].push_back(
          {std::string(name_of(folder)), own.content, own.structure});
    }
  }
  return hashes;
}

}  // namespace sorvane::mhl
