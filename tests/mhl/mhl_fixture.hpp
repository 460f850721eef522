#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mhl/file_hash.hpp"
#include "mhl/generation_builder.hpp"
#include "support/temp_dir.hpp"

namespace sorvane::mhl::testing {

inline void write_file(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
  return write_generation(project, builder);
}

}  // namespace sorvane::mhl::testing
