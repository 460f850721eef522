#include "mhl/directory_hash.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "mhl/hasher.hpp"
#include "mhl/ignore_patterns.hpp"

namespace sorvane::mhl {
namespace {

// The hashes of folder (relative to root) and of every folder below it, into all.
DirectoryHashes hash_folder(const std::filesystem::path& root, const std::filesystem::path& folder,
                            HashFormat format, const DigestOfFile& digest_of,
                            std::map<std::filesystem::path, DirectoryHashes>& all) {
  FolderHashing children(format);
  for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
    std::string name = entry.path().filename().string();
    if (is_ignored_name(name)) continue;
    // The entry's own type, as the folder listing gave it: no status read per
    // file where the file system names types. A link is neither kind.
    if (entry.is_symlink()) continue;
    const std::filesystem::path relative = folder / name;
    if (entry.is_directory()) {
      const DirectoryHashes below = hash_folder(root, relative, format, digest_of, all);
      children.add(name, below.content, below.structure);
    } else if (entry.is_regular_file()) {
      if (const std::optional<Digest> digest = digest_of(relative)) {
        children.add(name, *digest, *digest);
      }
    }
  }
  const DirectoryHashes own = children.hashes();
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

namespace {

// The list hash of digests of one size kept one after another: list_hash() without
// a Digest object per entry.
Digest packed_list_hash(HashFormat format, const std::vector<std::uint8_t>& packed) {
  const std::size_t size = digest_size(format);
  std::vector<std::uint32_t> order(packed.size() / size);
  std::iota(order.begin(), order.end(), 0u);
  const auto bytes_of = [&](std::uint32_t index) { return packed.data() + index * size; };
  std::ranges::sort(order, [&](std::uint32_t a, std::uint32_t b) {
    return std::memcmp(bytes_of(a), bytes_of(b), size) < 0;
  });
  Hasher hasher(format);
  for (const std::uint32_t index : order) hasher.update(bytes_of(index), size);
  return hasher.digest();
}

}  // namespace

FolderHashing::FolderHashing(HashFormat format) : format_(format), child_structure_(format) {}

void FolderHashing::add(std::string_view name, const Digest& content, const Digest& structure) {
  contents_.insert(contents_.end(), content.bytes().begin(), content.bytes().end());
  child_structure_.update(name);
  child_structure_.update(structure.bytes().data(), structure.size());
  const Digest child = child_structure_.digest();
  structures_.insert(structures_.end(), child.bytes().begin(), child.bytes().end());
}

DirectoryHashes FolderHashing::hashes() const {
  return {packed_list_hash(format_, contents_), packed_list_hash(format_, structures_)};
}

DirectoryHashes directory_hashes(HashFormat format, const std::vector<DirectoryChild>& children) {
  FolderHashing hashing(format);
  for (const DirectoryChild& child : children)
    hashing.add(child.name, child.content, child.structure);
  return hashing.hashes();
}

std::map<std::filesystem::path, DirectoryHashes> folder_hashes_on_disk(
    const std::filesystem::path& root, HashFormat format, const DigestOfFile& digest_of) {
  std::map<std::filesystem::path, DirectoryHashes> all;
  hash_folder(root, {}, format, digest_of, all);
  return all;
}

}  // namespace sorvane::mhl
