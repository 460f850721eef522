#pragma once

#include <cstddef>
#include <span>

namespace sorvane::detail {

// The buffer of the copies that pass through this process (checked copies and
// their read-back): 128 KiB per thread, allocated on first use and reused, so a
// batch of small files costs no allocation per file. A chunk that small is still
// in the core's cache when it is hashed and written.
std::span<char> copy_buffer();

}  // namespace sorvane::detail
