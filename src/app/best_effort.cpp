#include "app/best_effort.hpp"

#include <exception>
#include <iostream>
#include <string>

#include "core/failure_kind.hpp"

namespace sorvane {

bool best_effort(std::string_view what, const std::function<void()>& action) noexcept {
  try {
    action();
    return true;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    try {
      std::cerr << "sorvane: " << what << " failed: " << describe_failure(failure) << '\n';
    } catch (...) {
      // Describing the failure failed too (out of memory): stderr gets the bare fact.
      std::cerr << "sorvane: " << what << " failed\n";
    }
    return false;
  }
}

}  // namespace sorvane
