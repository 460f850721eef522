#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "fileops/file_ops.hpp"

// Small files the program writes itself (a hash history, say), under the same
// rules as the copies: complete and flushed before they get a name, never over
// an existing name unless asked to replace one.
namespace sorvane {

// Writes bytes into a new file of dir, sets its permission bits, flushes it, gives
// it the first free candidate name and flushes the folder. Returns the path it
// got. Throws std::filesystem::filesystem_error naming the file and the reason; a
// failure leaves no file behind.
std::filesystem::path write_new_file(const std::filesystem::path& dir, std::string_view bytes,
                                     std::filesystem::perms permissions,
                                     const NameCandidates& names);

// Writes a file's content piece by piece: content calls write with each piece, in
// order. For a file too large to hold in memory as a whole.
using FileContent = std::function<void(const std::function<void(std::string_view piece)>& write)>;

// write_new_file() of the pieces content writes. What content throws leaves no
// file behind and propagates.
std::filesystem::path write_new_file(const std::filesystem::path& dir, const FileContent& content,
                                     std::filesystem::perms permissions,
                                     const NameCandidates& names);

// Replaces target by a file holding bytes in one rename, flushed with its folder:
// a failure leaves target as it was. Throws as write_new_file().
void write_file_replacing(const std::filesystem::path& target, std::string_view bytes,
                          std::filesystem::perms permissions);

}  // namespace sorvane
