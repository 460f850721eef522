#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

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
      : count_(count), work_(std::move(work)), large_(std::move(large)), slots_(window) {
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
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[index % slots_.size()];
    if (!slot.ready()) {
      // A caller faster than the threads would be woken for every item, a switch
      // of threads each: it waits for a few items at once, or at most a
      // millisecond more once its own has ended.
      waiting_for_ = std::min(index + quarter_window() - 1, count_ - 1);
      const Slot& last = slots_[waiting_for_ % slots_.size()];
      while (!slot.ready() || !last.ready()) {
        if (done_.wait_for(lock, PATIENCE) == std::cv_status::timeout && slot.ready()) break;
      }
      waiting_for_ = NOTHING;
    }
    const std::exception_ptr error = std::exchange(slot.error, nullptr);
    std::optional<Result> result = std::exchange(slot.result, std::nullopt);
    taken_ = index + 1;
    // The same for threads that wait for room: one starts again once a quarter of
    // the window is free, rather than for every item taken.
    const bool wake = idle_ > 0 && taken_ + slots_.size() - next_ >= quarter_window();
    lock.unlock();
    if (wake) ahead_.notify_one();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
  }

 private:
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr error;
    bool ready() const { return result || error; }
  };

  static constexpr std::chrono::milliseconds PATIENCE{1};

  std::size_t quarter_window() const { return std::max<std::size_t>(slots_.size() / 4, 1); }

  bool is_large(std::size_t index) const { return large_.is_large && large_.is_large(index); }

  // Whether a thread may start the next item: there is room in the window, and it
  // is not a large one while as many large ones as allowed run.
  bool may_start_next() const {
    if (next_ >= taken_ + slots_.size()) return false;
    return large_running_ < std::max(large_.at_once, 1u) || !is_large(next_);
  }

  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ahead_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  void run(std::size_t buffer_size) {
    const std::unique_ptr<char[]> buffer(new char[buffer_size]);
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ahead_.wait(lock, [&] { return stopping_ || next_ >= count_ || may_start_next(); });
      --idle_;
      if (stopping_ || next_ >= count_) return;
      const std::size_t index = next_++;
      const bool large = is_large(index);
      if (large) ++large_running_;
      // One woken thread wakes the next while there is work it may start.
      if (idle_ > 0 && next_ < count_ && may_start_next()) ahead_.notify_one();
      lock.unlock();
      Slot done;
      try {
        done.result.emplace(work_(index, std::span<char>(buffer.get(), buffer_size)));
      } catch (...) {
        done.error = std::current_exception();
      }
      lock.lock();
      slots_[index % slots_.size()] = std::move(done);
      if (index == waiting_for_) done_.notify_one();
      if (large) {
        --large_running_;
        if (idle_ > 0) ahead_.notify_one();
      }
    }
  }

  const std::size_t count_;
  const Work work_;
  const LargeItems large_;
  std::mutex mutex_;
  std::condition_variable ahead_;  // a thread may take the next item
  std::condition_variable done_;   // an item is done
  std::vector<Slot> slots_;        // item i in slot i % window
  std::size_t next_ = 0;           // the next item a thread takes
  std::size_t taken_ = 0;          // items the caller took
  static constexpr std::size_t NOTHING = static_cast<std::size_t>(-1);
  std::size_t waiting_for_ = NOTHING;  // the item whose end wakes the caller
  unsigned idle_ = 0;                  // threads waiting for an item to start
  unsigned large_running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace sorvane::mhl
