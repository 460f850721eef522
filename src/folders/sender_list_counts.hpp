#pragma once

#include <cstddef>

namespace sorvane {

// How a batch fared against the hash lists it brought. files counts every file
// held to a list or that no list names; the lists themselves are left out
// unless a list names them.
struct SenderListCounts {
  std::size_t lists = 0;
  std::size_t files = 0;
  std::size_t matched = 0;
  std::size_t mismatched = 0;
  std::size_t missing = 0;   // listed names the batch does not hold
  std::size_t unlisted = 0;  // files of the batch no list names
};

}  // namespace sorvane
