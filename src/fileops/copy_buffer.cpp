/*
 * Gives each thread its own buffer, so copies on different threads never overwrite each other's
 * chunks, until that thread ends.
 */
#include "fileops/copy_buffer.hpp"

#include <memory>

namespace sorvane::detail {

namespace {
constexpr std::size_t kCopyBufferSize = std::size_t{128} << 10;
}  // namespace

std::span<char> copy_buffer() {
  thread_local const std::unique_ptr<char[]> buffer =
      std::make_unique_for_overwrite<char[]>(kCopyBufferSize);
  return {buffer.get(), kCopyBufferSize};
}

}  // namespace sorvane::detail
