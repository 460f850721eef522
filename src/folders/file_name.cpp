/*
 * Splits a file name into stem and extension, and builds numbered variants by putting the number
 * between them.
 */
#include "folders/file_name.hpp"

namespace sorvane {

FileName split_file_name(const std::filesystem::path& name) {
  const std::string bytes = name.filename().native();
  const std::size_t dot = bytes.rfind('.');
  // For "..a" the dot is at 1 and the first other character at 2: no extension.
  if (dot == std::string::npos || bytes.find_first_not_of('.') >= dot) return {bytes, {}};
  return {bytes.substr(0, dot), bytes.substr(dot)};
}

std::filesystem::path dup_name(const FileName& name, std::size_t n) {
  if (n == 0) return name.stem + name.extension;
  return name.stem + "__DUP" + std::to_string(n) + name.extension;
}

std::function<std::filesystem::path(std::size_t n)> dup_names(const std::filesystem::path& name) {
  return [parts = split_file_name(name)](std::size_t n) { return dup_name(parts, n); };
}

}  // namespace sorvane
