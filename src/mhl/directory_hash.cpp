#include "mhl/directory_hash.hpp"

#include <algorithm>

#include "mhl/hasher.hpp"
#include "mhl/ignore_patterns.hpp"

namespace sorvane::mhl {
namespace {

// The hashes of folder (relative to root) and of every folder below it, into all.
DirectoryHashes hash_folder(const std::filesystem::path& root, const std::filesystem::path& folder,
                            HashFormat format, const DigestOfFile& digest_of,
                            std::map<std::filesystem::path, DirectoryHashes>& all) {
  std::vector<DirectoryChild> children;
  for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
    std::string name = entry.path().filename().string();
    if (is_ignored_name(name)) continue;
    const std::filesystem::file_status status = entry.symlink_status();
    const std::filesystem::path relative = folder / name;
    if (std::filesystem::is_directory(status)) {
      const DirectoryHashes below = hash_folder(root, relative, format, digest_of, all);
      children.push_back({std::move(name), below.content, below.structure});
    } else if (std::filesystem::is_regular_file(status)) {
      if (const Digest* digest = digest_of(relative)) {
        children.push_back({std::move(name), *digest, *digest});
      }
    }
  }
  const DirectoryHashes own = directory_hashes(format, children);
  all.emplace(folder, own);
  return own;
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

std::map<std::filesystem::path, DirectoryHashes> folder_hashes_on_disk(
    const std::filesystem::path& root, HashFormat format, const DigestOfFile& digest_of) {
  std::map<std::filesystem::path, DirectoryHashes> all;
  hash_folder(root, {}, format, digest_of, all);
  return all;
}

}  // namespace sorvane::mhl
