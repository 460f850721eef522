#include "folders/finishing_thread.hpp"

#include <utility>

namespace sorvane::detail {

FinishingThread::FinishingThread(Finish finish)
    : finish_(std::move(finish)), thread_([this] { run(); }) {}

FinishingThread::~FinishingThread() {
  finish_all();
  thread_.join();
}

bool FinishingThread::wait_for_room(std::uint64_t bytes) {
  for (;;) {
    const std::uint32_t finished = finished_.load(std::memory_order_acquire);
    if (stopped_.load(std::memory_order_acquire)) return false;
    for (; counted_ != finished; ++counted_) bytes_ahead_ -= bytes_[counted_ % MAX_FILES_AHEAD];
    const std::uint32_t ahead = handed_ - finished;
    if (ahead == 0 || (ahead < MAX_FILES_AHEAD && bytes_ahead_ + bytes <= MAX_BYTES_AHEAD)) {
      return true;
    }
    finished_.wait(finished, std::memory_order_acquire);
  }
}

void FinishingThread::hand_over(PreparedFile file, std::uint64_t bytes) {
  const std::uint32_t slot = handed_ % MAX_FILES_AHEAD;
  slots_[slot] = std::move(file);
  bytes_[slot] = bytes;
  bytes_ahead_ += bytes;
  ++handed_;
  posted_.fetch_add(1, std::memory_order_release);
  posted_.notify_one();
}

std::exception_ptr FinishingThread::finish_all() {
  for (std::uint32_t now; (now = finished_.load(std::memory_order_acquire)) != handed_;) {
    finished_.wait(now, std::memory_order_acquire);
  }
  if (!closed_) {
    closed_ = true;
    posted_.fetch_add(1, std::memory_order_release);  // with the next slot empty: the close
    posted_.notify_one();
  }
  return failure_;
}

// The file, and its copy if it is dropped, are gone before the job thread hears
// that it is done.
void FinishingThread::finish_one(PreparedFile& file) {
  if (stopped_.load(std::memory_order_relaxed)) return;  // dropped: its copy is never named
  try {
    if (!finish_(file)) stopped_.store(true, std::memory_order_relaxed);
  } catch (...) {
    failure_ = std::current_exception();
    stopped_.store(true, std::memory_order_relaxed);
  }
}

void FinishingThread::run() {
  for (std::uint32_t seen = 0;; ++seen) {
    posted_.wait(seen, std::memory_order_acquire);
    std::optional<PreparedFile>& slot = slots_[seen % MAX_FILES_AHEAD];
    if (!slot) return;  // the close: nothing more comes
    finish_one(*slot);
    slot.reset();
    finished_.fetch_add(1, std::memory_order_release);
    finished_.notify_one();
  }
}

}  // namespace sorvane::detail
