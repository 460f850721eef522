/*
 * Moves whole files in binary mode, so no byte is translated; a failed read gives an empty or
 * short result without an error.
 */
#include "support/file_contents.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sorvane::testing_support {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  // A final LF adds no empty line: "a\n\nb\n" gives "a", "" and "b". A CR before the LF stays.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::filesystem::path write_file(const std::filesystem::path& path, const std::string& content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Closing flushes the buffer, so a late error such as a full disk shows in the check below.
  out.close();
  if (!out) throw std::runtime_error("test fixture cannot write " + path.string());
  return path;
}

}  // namespace sorvane::testing_support
