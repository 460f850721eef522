#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mhl/directory_hash.hpp"
#include "mhl/generation.hpp"
#include "mhl/verify.hpp"

namespace sorvane::mhl {

// The folder hashes a verification compares and writes, and the digests of the
// files it read, per format.
class FolderCheck {
 public:
  // The folders the last generation records (none when it is of the earlier
  // form, whose root hash left empty folders out), and the format of the folder
  // hashes to write: the last root hash's, else the first recorded file's.
  FolderCheck(const std::vector<Generation>& generations,
              const std::vector<RecordedFile>& recorded);

  // Every format a file must be read in so that the folders can be hashed.
  const std::vector<HashFormat>& formats() const { return formats_; }

  // The digests of a file read from the disk, in the order of formats given.
  void add_file(const std::filesystem::path& relative, const std::vector<HashFormat>& formats,
                const std::vector<Digest>& digests);

  // Hashes the folders on the disk in every format needed, adds each recorded
  // folder that differs to the report, and returns the folder hashes to write
  // (nullopt, with the reason in the report, when a folder cannot be read).
  std::optional<std::map<std::filesystem::path, DirectoryHashes>> compare(
      const std::filesystem::path& project, VerifyReport& report) const;

  HashFormat written_format() const { return written_format_; }

 private:
  struct RecordedFolder {
    std::filesystem::path path;
    FolderHash hash;
  };

  std::vector<RecordedFolder> recorded_;
  HashFormat written_format_ = DEFAULT_HASH_FORMAT;
  std::vector<HashFormat> formats_;
  std::map<HashFormat, std::unordered_map<std::string, Digest>> digests_;
};

}  // namespace sorvane::mhl
