/*
 * Keeps one process-wide function in a static that starts empty; while it is empty, buffers pass
 * through unchanged.
 */
#include "fileops/write_fault.hpp"

#include <utility>

namespace sorvane::detail {

namespace {
WriteFault& write_fault() {
  static WriteFault fault;
  return fault;
}
}  // namespace

void set_write_fault(WriteFault fault) { write_fault() = std::move(fault); }

void apply_write_fault(std::span<char> bytes, std::uint64_t offset) {
  if (write_fault()) write_fault()(bytes, offset);
}

}  // namespace sorvane::detail
