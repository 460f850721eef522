#pragma once

#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mhl/file_hash.hpp"
#include "mhl/generation_builder.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace sorvane::mhl::testing {

using sorvane::testing_support::read_file;
using sorvane::testing_support::write_file;

// Records the given files of a project folder as a transfer would: hashes read
// from the disk, action original.
inline WrittenGeneration record_transfer(const std::filesystem::path& project,
                                         const std::vector<std::filesystem::path>& files,
                                         std::time_t start = 1797335400,  // 2026-12-15T11:50:00Z
                                         HashFormat format = HashFormat::xxh64) {
  GenerationBuilder builder(Process::transfer, "v-test", start);
  builder.set_source_folder("/srv/intake/00_INGEST");
  for (const auto& relative : files) {
    const std::filesystem::path file = project / relative;
    struct stat info {};
    ::stat(file.c_str(), &info);
    builder.add_file(relative, static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec,
                     format, hash_file(file, {format}).front());
  }
  builder.include_root_hash(format);
  return write_generation(project, std::move(builder));
}

// The content and structure hash text of every folder of a tree by the format's
// rule, keyed by relative path ("" for the root), from tests/mhl/folder_hashes.sh:
// the system's hash tools, not this program's code. Throws when the script fails.
inline std::map<std::string, std::pair<std::string, std::string>> folder_hashes_by_script(
    HashFormat format, const std::filesystem::path& tree) {
  const std::string command = std::string(FOLDER_HASHES_SCRIPT) + " " +
                              std::string(element_name(format)) + " '" + tree.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::string output;
  std::array<char, 4096> buffer{};
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
    output.append(buffer.data(), got);
  }
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(command + " failed: " + output);
  }
  std::map<std::string, std::pair<std::string, std::string>> folders;
  std::istringstream in(output);
  for (std::string content, structure, path;
       in >> content >> structure && std::getline(in, path);) {
    path = path.substr(1);
    folders[path == "." ? "" : path] = {content, structure};
  }
  return folders;
}

}  // namespace sorvane::mhl::testing
