#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mhl/directory_hash.hpp"
#include "mhl/generation.hpp"
#include "mhl/recorded_file_index.hpp"
#include "mhl/verify.hpp"

namespace sorvane::mhl {

// The folder hashes a verification compares and writes, and the digests of the
// files it read, per format.
class FolderCheck {
 public:
  // The folders the last generation records (none when it is of the earlier
  // form, whose root hash left empty folders out), and the format of the folder
  // hashes to write: the last root hash's, else the first recorded file's.
  // The digests of the recorded files are kept by their place in recorded, a few
  // bytes a file.
  FolderCheck(const std::vector<Generation>& generations, const RecordedFileIndex& recorded);

  // Every format a file must be read in so that the folders can be hashed.
  const std::vector<HashFormat>& formats() const { return formats_; }

  // The digests of a file read from the disk, in the order of formats given.
  void add_file(const std::filesystem::path& relative, const std::vector<HashFormat>& formats,
                const std::vector<Digest>& digests);
  // The same for the recorded file at place in the index: no search for its path.
  void add_recorded_file(std::size_t place, const std::vector<HashFormat>& formats,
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

  // The digests read in one format: those of recorded files packed by their place
  // in the index, those of files never recorded by path.
  struct Digests {
    std::vector<std::uint8_t> packed;
    std::vector<bool> known;
    std::unordered_map<std::string, Digest> not_recorded;
  };
  std::optional<Digest> digest_of(const Digests& digests, HashFormat format,
                                  const std::filesystem::path& relative) const;

  const RecordedFileIndex& files_;
  std::vector<RecordedFolder> recorded_;
  HashFormat written_format_ = DEFAULT_HASH_FORMAT;
  std::vector<HashFormat> formats_;
  std::map<HashFormat, Digests> digests_;
};

}  // namespace sorvane::mhl
