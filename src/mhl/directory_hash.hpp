#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mhl/digest.hpp"
#include "mhl/hash_format.hpp"
#include "mhl/hasher.hpp"

namespace sorvane::mhl {

// The hash of a list of hashes: their raw bytes concatenated in the order of their
// text (hex, or a C4 ID: both sort as the raw bytes do), then hashed in the given
// format.
Digest list_hash(HashFormat format, std::vector<Digest> hashes);

// The two hashes of a folder. content covers its files' bytes; structure covers
// the names as well.
struct DirectoryHashes {
  Digest content;
  Digest structure;
};

// One child of a folder: its name (raw bytes) and its hashes (a file has one hash,
// used as both content and structure).
struct DirectoryChild {
  std::string name;
  Digest content;
  Digest structure;
};

// content = list_hash of the children's content hashes; structure = list_hash of,
// per child, hash(name bytes followed by the child's structure hash bytes). A
// folder without children has the digest of no bytes as both.
DirectoryHashes directory_hashes(HashFormat format, const std::vector<DirectoryChild>& children);

// The hashes of one folder, its children added one at a time (in any order) and
// kept as their digest bytes alone: a folder of 300,000 frames is hashed in a few
// megabytes. directory_hashes() of the same children gives the same hashes.
class FolderHashing {
 public:
  explicit FolderHashing(HashFormat format);
  void add(std::string_view name, const Digest& content, const Digest& structure);
  DirectoryHashes hashes() const;

 private:
  HashFormat format_;
  Hasher child_structure_;
  std::vector<std::uint8_t> contents_;    // the children's digests, one after another
  std::vector<std::uint8_t> structures_;  // hash(name, structure) of each child
};

// The digest of a file of the tree (path relative to the root, '/' between names),
// or nullopt when the caller has none for it.
using DigestOfFile = std::function<std::optional<Digest>(const std::filesystem::path& relative)>;

// The hashes of every folder of a tree as it is on the disk, keyed by its path
// relative to root ("" for root itself): every folder counts, empty ones too, and
// every regular file digest_of knows; files it does not know, links, and names
// matching the ignore patterns (".DS_Store", "ascmhl") are left out. Throws
// std::filesystem::filesystem_error when a folder cannot be read.
std::map<std::filesystem::path, DirectoryHashes> folder_hashes_on_disk(
    const std::filesystem::path& root, HashFormat format, const DigestOfFile& digest_of);

}  // namespace sorvane::mhl
