#include "mhl/read_ahead.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace sorvane::mhl {
namespace {

// Items end out of order (each sleeps a different time); the results come back in
// the order of the items, never more than the window ahead of the caller, each
// thread reading into a buffer of its own.
TEST(ReadAhead, ResultsComeInTheOrderOfTheItemsWhateverThreadEndsFirst) {
  constexpr std::size_t COUNT = 300;
  constexpr std::size_t WINDOW = 8;
  std::atomic<std::size_t> taken{0};
  std::atomic<std::size_t> furthest_ahead{0};
  std::mutex buffers_mutex;
  std::set<const char*> buffers;
  ReadAhead<std::string> ahead(
      COUNT,
      [&](std::size_t i, std::span<char> buffer) {
        std::size_t lead = i - std::min(i, taken.load());
        for (std::size_t seen = furthest_ahead.load();
             lead > seen && !furthest_ahead.compare_exchange_weak(seen, lead);) {
        }
        {
          const std::lock_guard lock(buffers_mutex);
          buffers.insert(buffer.data());
        }
        std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 13 * 50));
        return std::to_string(i);
      },
      3, WINDOW, 64);
  for (std::size_t i = 0; i < COUNT; ++i) {
    ASSERT_EQ(ahead.take(i), std::to_string(i));
    taken = i + 1;
  }
  EXPECT_LT(furthest_ahead.load(), WINDOW + 1);
  EXPECT_EQ(buffers.size(), 3u);
}

// The caller may wait for a few items at once, but never for an item after the
// one it takes: here the items after the first end only once the first is taken.
TEST(ReadAhead, AnItemIsHandedOverWhileTheItemsAfterItAreStillRunning) {
  std::mutex mutex;
  std::condition_variable changed;
  bool first_taken = false;
  ReadAhead<std::string> ahead(
      12,
      [&](std::size_t i, std::span<char>) -> std::string {
        if (i == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the caller waits for it
          return "first";
        }
        std::unique_lock lock(mutex);
        const bool seen =
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return first_taken; });
        return seen ? "after" : "ended before the first was taken";
      },
      4, 32, 64);
  EXPECT_EQ(ahead.take(0), "first");
  {
    const std::lock_guard lock(mutex);
    first_taken = true;
  }
  changed.notify_all();
  for (std::size_t i = 1; i < 12; ++i) EXPECT_EQ(ahead.take(i), "after") << i;
}

// Large items run at most as many at once as allowed, while small ones after them
// still run beside them; every result still comes in order.
TEST(ReadAhead, LargeItemsRunAFewAtOnceAndSmallOnesBesideThem) {
  constexpr std::size_t COUNT = 120;
  const auto is_large = [](std::size_t i) { return i % 3 == 0; };
  std::atomic<unsigned> large_running{0};
  std::atomic<unsigned> most_large{0};
  std::atomic<unsigned> small_beside_large{0};
  ReadAhead<std::size_t> ahead(COUNT,
                               [&](std::size_t i, std::span<char>) {
                                 if (!is_large(i)) {
                                   if (large_running.load() > 0) ++small_beside_large;
                                   return i;
                                 }
                                 const unsigned now = ++large_running;
                                 for (unsigned seen = most_large.load();
                                      now > seen && !most_large.compare_exchange_weak(seen, now);) {
                                 }
                                 std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                 --large_running;
                                 return i;
                               },
                               6, 16, 64, {is_large, 2});
  for (std::size_t i = 0; i < COUNT; ++i) ASSERT_EQ(ahead.take(i), i);
  EXPECT_EQ(most_large.load(), 2u);
  EXPECT_GT(small_beside_large.load(), 0u);
}

// What an item throws reaches the caller at that item, after the items before it.
TEST(ReadAhead, AFailureIsThrownWhereItsItemIsTaken) {
  ReadAhead<int> ahead(20, [](std::size_t i, std::span<char>) {
    if (i == 5) throw std::runtime_error("item 5");
    return static_cast<int>(i);
  });
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(ahead.take(i), static_cast<int>(i));
  EXPECT_THROW(ahead.take(5), std::runtime_error);
  EXPECT_EQ(ahead.take(6), 6);
}

// A caller that stops early (an exception of its own) leaves no thread behind.
TEST(ReadAhead, StoppingBeforeTheLastItemEndsTheThreads) {
  std::atomic<std::size_t> started{0};
  {
    ReadAhead<int> ahead(1000, [&](std::size_t i, std::span<char>) {
      ++started;
      return static_cast<int>(i);
    });
    EXPECT_EQ(ahead.take(0), 0);
  }
  EXPECT_LT(started.load(), 1000u);
}

}  // namespace
}  // namespace sorvane::mhl
