#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "fileops/ordered_ring.hpp"

namespace sorvane::mhl {

// Runs work(0), work(1), ... work(count - 1) on a few threads of its own, each
// with a read buffer of its own that it reuses, at most `window` items ahead of
// the caller, who takes the results one by one in the order of the items: while
// one thread waits for the disk, another hashes. Whatever thread ran an item, and
// whenever it ended, take() hands the results over in order.
//
//   ReadAhead<Digests> ahead(files.size(), [&](std::size_t i, std::span<char> buffer) {
//     return hash(files[i], buffer);
//   });
//   for (std::size_t i = 0; i < files.size(); ++i) use(ahead.take(i));
//
// Items said to be large run at most a few at once: a disk that seeks between
// streams reads a few large files faster than many.
template <typename Result>
class ReadAhead {
 public:
  using Work = std::function<Result(std::size_t index, std::span<char> buffer)>;

  static constexpr std::size_t WINDOW = 32;

  // Which items are large, and how many of them may run at once.
  struct LargeItems {
    std::function<bool(std::size_t index)> is_large;
    unsigned at_once = 1;
  };

  ReadAhead(std::size_t count, Work work, unsigned threads = 2, std::size_t window = WINDOW,
            std::size_t buffer_size = std::size_t{1} << 20, LargeItems large = {})
      : count_(count), work_(std::move(work)), large_(std::move(large)), ring_(window, count) {
    try {
      for (unsigned i = 0; i < threads && i < count; ++i) {
        threads_.emplace_back([this, buffer_size] { run(buffer_size); });
      }
    } catch (...) {
      stop();
      throw;
    }
  }

  // Stops the threads once their items are done; results not taken are dropped.
  ~ReadAhead() { stop(); }

  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The result of item index, the next one not taken: waits for it, and throws
  // what its work threw.
  Result take(std::size_t index) {
    Lock lock = ring_.lock();
    // A caller faster than the threads would be woken for every item, a switch
    // of threads each: it waits for a few items at once, or at most a
    // millisecond more once its own has ended.
    waiting_for_ = std::min(index + quarter_window() - 1, count_ - 1);
    Slot& slot = *ring_.next(
        lock, [&] { return ring_.ready(lock, waiting_for_); }, PATIENCE);
    waiting_for_ = NOTHING;
    const std::exception_ptr error = std::exchange(slot.error, nullptr);
    std::optional<Result> result = std::exchange(slot.result, std::nullopt);
    ring_.release(lock);
    // The same for threads that wait for room: one starts again once a quarter of
    // the window is free, rather than for every item taken.
    const bool wake = ring_.givers_waiting(lock) > 0 && ring_.free(lock) >= quarter_window();
    lock.unlock();
    if (wake) ring_.wake_giver();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
  }

 private:
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr error;
  };
  using Ring = detail::OrderedRing<Slot>;
  using Lock = typename Ring::Lock;

  static constexpr std::chrono::milliseconds PATIENCE{1};

  std::size_t quarter_window() const { return std::max<std::size_t>(ring_.capacity() / 4, 1); }

  bool is_large(std::size_t index) const { return large_.is_large && large_.is_large(index); }

  // Whether a thread may start item index, room in the window aside: not a large
  // one while as many large ones as allowed run. With the ring's lock held.
  bool may_start(std::size_t index) const {
    return large_running_ < std::max(large_.at_once, 1u) || !is_large(index);
  }

  void stop() {
    {
      Lock lock = ring_.lock();
      ring_.stop(lock);
    }
    for (std::thread& thread : threads_) thread.join();
  }

  void run(std::size_t buffer_size) {
    const std::unique_ptr<char[]> buffer(new char[buffer_size]);
    const auto may = [this](std::size_t index) { return may_start(index); };
    Lock lock = ring_.lock();
    for (;;) {
      const std::optional<std::size_t> claimed = ring_.claim(lock, may);
      if (!claimed) return;
      const std::size_t index = *claimed;
      const bool large = is_large(index);
      if (large) ++large_running_;
      // One woken thread wakes the next while there is work it may start.
      if (ring_.givers_waiting(lock) > 0 && ring_.has_room(lock) &&
          may_start(ring_.claimed(lock))) {
        ring_.wake_giver();
      }
      lock.unlock();
      // The slot is this thread's until it is handed over.
      Slot& slot = ring_.slot(index);
      try {
        slot.result.emplace(work_(index, std::span<char>(buffer.get(), buffer_size)));
      } catch (...) {
        slot.error = std::current_exception();
      }
      lock.lock();
      ring_.hand_over(lock, index);
      if (index == waiting_for_) ring_.wake_taker();
      if (large) {
        --large_running_;
        if (ring_.givers_waiting(lock) > 0) ring_.wake_giver();
      }
    }
  }

  const std::size_t count_;
  const Work work_;
  const LargeItems large_;
  Ring ring_;  // item i in slot i % window
  // Guarded by the ring's lock:
  static constexpr std::size_t NOTHING = static_cast<std::size_t>(-1);
  std::size_t waiting_for_ = NOTHING;  // the item whose end wakes the caller
  unsigned large_running_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace sorvane::mhl
