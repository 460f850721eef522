#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Reading and writing whole test files.
namespace sorvane::testing_support {

// A file's bytes; "" for a file that cannot be opened (a test then compares it
// with what it expected and fails there).
std::string read_file(const std::filesystem::path& path);

// The lines of a text file, without their LF.
std::vector<std::string> read_lines(const std::filesystem::path& path);

// Writes content as a file's whole content (creating its folder) and returns its
// path. Throws std::runtime_error, with the path, when the file cannot be written.
std::filesystem::path write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace sorvane::testing_support
