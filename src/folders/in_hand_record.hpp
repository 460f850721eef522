#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileops/file_state.hpp"

namespace sorvane::detail {

// A file the job has in hand and the new files it made for it: the ingest
// file's path and state, and the path, device and inode of its category copy on
// each destination named so far and, once one is being made, of its backup copy. A copy is known by
// its device and inode, and by its size and modification time (the original's), which a file that
// took over a freed inode does not share.
struct InHandRecord {
  struct Made {
    std::filesystem::path path;
    FileState state;  // device, inode, size and modification time
  };
  std::filesystem::path source;
  FileState source_state;
  std::vector<Made> copies;  // in the order of the destinations
  std::optional<Made> backup;
};

// The record as bytes: a line per entry (a "copy" line for each copy), paths as "<length>:<bytes>"
// (names are bytes and may hold a line feed), closed by a checksum of all that comes before it.
// Bytes after the checksum line are no part of the record.
std::string encode_in_hand_record(const InHandRecord& record);

// The record, or nothing for bytes that hold none: empty, torn by a write cut
// short, or from another version.
std::optional<InHandRecord> decode_in_hand_record(std::string_view bytes);

}  // namespace sorvane::detail
