#include "folders/finishing_thread.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace sorvane::detail {
namespace {

PreparedFile file_number(std::size_t index) {
  PreparedFile file;
  file.index = index;
  return file;
}

// Hands over files 0..count-1 as the job does, each once the one before is done;
// returns how many were taken.
std::size_t hand_over_all(FinishingThread& finishing, std::size_t count) {
  for (std::size_t index = 0; index < count; ++index) {
    if (!finishing.wait_until_done()) return index;
    finishing.hand_over(file_number(index));
  }
  return count;
}

TEST(FinishingThread, FinishesEveryFileInTheOrderHandedOver) {
  std::vector<std::size_t> finished;
  FinishingThread finishing([&](PreparedFile& file) {
    finished.push_back(file.index);
    return true;
  });
  EXPECT_EQ(hand_over_all(finishing, 50), 50u);
  EXPECT_EQ(finishing.finish_all(), nullptr);
  std::vector<std::size_t> expected(50);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
  EXPECT_EQ(finished, expected);
}

// A finish that says no more, or throws, stops the thread: nothing after it is
// finished, the job thread is told at its next hand-over, and the exception is
// kept for finish_all().
TEST(FinishingThread, AStopOrAFailureFinishesNothingMore) {
  struct Case {
    const char* label;
    bool throws;
  };
  for (const Case& c : {Case{"stop", false}, Case{"failure", true}}) {
    std::vector<std::size_t> finished;
    FinishingThread finishing([&](PreparedFile& file) {
      if (file.index == 2) {
        if (c.throws) throw std::runtime_error("log write failed");
        return false;
      }
      finished.push_back(file.index);
      return true;
    });
    EXPECT_EQ(hand_over_all(finishing, 10), 3u) << c.label;
    const std::exception_ptr failure = finishing.finish_all();
    EXPECT_EQ(finished, (std::vector<std::size_t>{0, 1})) << c.label;
    EXPECT_EQ(failure != nullptr, c.throws) << c.label;
  }
}

}  // namespace
}  // namespace sorvane::detail
