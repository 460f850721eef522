#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace sorvane {

// A file name (the last component of a path) split at its last dot, as bytes. The extension is
// empty unless some character other than a dot stands before that dot: ".hidden" and "..a" have
// none, "a." has ".", "clip.final.mov" has ".mov".
struct FileName {
  std::string stem;
  std::string extension;
};

FileName split_file_name(const std::filesystem::path& name);

// n == 0 gives the name itself, otherwise "{stem}__DUP{n}{extension}".
std::filesystem::path dup_name(const FileName& name, std::size_t n);

// The names a filed copy of name may take, in order: the name itself, then
// "__DUP1", "__DUP2", ... without end.
std::function<std::filesystem::path(std::size_t n)> dup_names(const std::filesystem::path& name);

}  // namespace sorvane
