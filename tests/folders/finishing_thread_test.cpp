#include "folders/finishing_thread.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace sorvane::detail {
namespace {

PreparedFile file_number(std::size_t index) {
  PreparedFile file;
  file.index = index;
  return file;
}

// Hands over files 0..count-1 as the job does, each once there is room for it;
// returns how many were taken.
std::size_t hand_over_all(FinishingThread& finishing, std::size_t count) {
  for (std::size_t index = 0; index < count; ++index) {
    if (!finishing.wait_for_room(0)) return index;
    finishing.hand_over(file_number(index), 0);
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

// The job thread runs ahead of the files being finished, but never further than
// the limits: a file count for small files, a byte count for larger ones, and a
// file larger than the byte count only once the files before it are finished.
TEST(FinishingThread, RunsAheadNoFurtherThanItsLimits) {
  struct Case {
    const char* label;
    std::uint64_t bytes;
    std::uint32_t most_ahead;
  };
  constexpr std::uint64_t limit = FinishingThread::MAX_BYTES_AHEAD;
  for (const Case& c : {Case{"small files", 4096, FinishingThread::MAX_FILES_AHEAD},
                        Case{"a quarter of the bytes each", limit / 4, 4},
                        Case{"more than the bytes", limit + 1, 1}}) {
    std::atomic<std::uint32_t> handed{0};
    std::uint32_t finished = 0;
    std::uint32_t most_ahead = 0;
    FinishingThread finishing([&](PreparedFile&) {
      if (finished ==
          0) {  // holds the first file until the job thread is as far ahead as it may go
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (handed.load() < c.most_ahead && std::chrono::steady_clock::now() < give_up) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      most_ahead = std::max(most_ahead, handed.load() - finished);
      ++finished;
      return true;
    });
    for (std::size_t index = 0; index < 100; ++index) {
      ASSERT_TRUE(finishing.wait_for_room(c.bytes)) << c.label;
      finishing.hand_over(file_number(index), c.bytes);
      ++handed;
    }
    EXPECT_EQ(finishing.finish_all(), nullptr) << c.label;
    EXPECT_EQ(finished, 100u) << c.label;
    EXPECT_EQ(most_ahead, c.most_ahead) << c.label;
  }
}

// A finish that says no more, or throws, stops the thread: nothing after it is
// finished, however many files were handed over behind it (each is given to the
// drop, in order), the job thread is told when it waits for room, and the
// exception is kept for finish_all().
TEST(FinishingThread, AStopOrAFailureFinishesNothingMore) {
  struct Case {
    const char* label;
    bool throws;
  };
  for (const Case& c : {Case{"stop", false}, Case{"failure", true}}) {
    std::vector<std::size_t> finished;
    std::vector<std::size_t> dropped;
    FinishingThread finishing(
        [&](PreparedFile& file) {
          if (file.index == 2) {
            if (c.throws) throw std::runtime_error("log write failed");
            return false;
          }
          finished.push_back(file.index);
          return true;
        },
        [&](PreparedFile& file) { dropped.push_back(file.index); });
    const std::size_t handed = hand_over_all(finishing, 10);
    EXPECT_GE(handed, 3u) << c.label;
    const std::exception_ptr failure = finishing.finish_all();
    EXPECT_FALSE(finishing.wait_for_room(0)) << c.label;
    EXPECT_EQ(finished, (std::vector<std::size_t>{0, 1})) << c.label;
    std::vector<std::size_t> after_the_stop;
    for (std::size_t index = 3; index < handed; ++index) after_the_stop.push_back(index);
    EXPECT_EQ(dropped, after_the_stop) << c.label;
    EXPECT_EQ(failure != nullptr, c.throws) << c.label;
  }
}

}  // namespace
}  // namespace sorvane::detail
