#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mhl/digest.hpp"
#include "mhl/hash_format.hpp"

namespace sorvane::mhl {

// The hash of a list of hashes: their raw bytes concatenated in the order of their
// hex text, then hashed in the given format.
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
// per child, hash(name bytes followed by the child's structure hash bytes).
DirectoryHashes directory_hashes(HashFormat format, const std::vector<DirectoryChild>& children);

// A file of a tree, by its path relative to the tree's root ('/' between names,
// none at either end). The text is the caller's: it outlives tree_hashes().
struct TreeFile {
  std::string_view path;
  Digest hash;
};

// The hashes of every folder that holds one of the files, keyed by its path
// relative to the root ("" for the root itself). Folders without files are not
// known here and count for nothing; names matching the ignore patterns
// (".DS_Store", "ascmhl") are left out.
std::map<std::filesystem::path, DirectoryHashes> tree_hashes(HashFormat format,
                                                             const std::vector<TreeFile>& files);

}  // namespace sorvane::mhl
