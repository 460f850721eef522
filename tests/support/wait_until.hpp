#pragma once

#include <chrono>
#include <thread>

namespace sorvane::testing_support {

// Polls until done() holds, for at most timeout; false when it never did.
template <typename Done>
bool wait_until(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace sorvane::testing_support
