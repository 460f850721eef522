#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace sorvane::detail {

// Stands in, in tests, for a fault between the copy's read and the disk (a bad
// cable, a driver, a file-system bug): called with each buffer a checked copy is
// about to write, after its bytes were fed to the check, and the buffer's offset
// in the file. It may change the bytes. Unset in the program; set it only while no
// copy runs.
using WriteFault = std::function<void(std::span<char> bytes, std::uint64_t offset)>;
void set_write_fault(WriteFault fault);

// Applies the fault, if one is set.
void apply_write_fault(std::span<char> bytes, std::uint64_t offset);

}  // namespace sorvane::detail
