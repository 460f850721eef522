#pragma once

#include <chrono>

namespace sorvane::media {

// The time one file may take to read; checked by the decoders' interrupt hooks
// and between frames.
class TimeBudget {
 public:
  explicit TimeBudget(std::chrono::milliseconds budget)
      : deadline_(std::chrono::steady_clock::now() + budget) {}

  bool spent() const { return std::chrono::steady_clock::now() >= deadline_; }

 private:
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace sorvane::media
