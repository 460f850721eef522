#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace sorvane::detail {

// Reads exactly length bytes at offset; a file that ends sooner fails (EIO).
// name labels errors.
void read_exactly(int fd, char* data, std::size_t length, std::uint64_t offset,
                  const std::filesystem::path& name);

// Writes exactly length bytes at offset, however many calls it takes.
void write_exactly(int fd, const char* data, std::size_t length, std::uint64_t offset,
                   const std::filesystem::path& name);

}  // namespace sorvane::detail
