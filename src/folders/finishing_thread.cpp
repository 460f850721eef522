#include "folders/finishing_thread.hpp"

#include <chrono>
#include <utility>

namespace sorvane::detail {
namespace {

// About the time one small file takes either side: waiting longer than this
// means the other side is busy with a large file, and sleeping costs nothing.
constexpr std::chrono::microseconds SPIN_LIMIT{50};

void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until value is no longer old.
void await_change(const std::atomic<std::uint32_t>& value, std::uint32_t old) {
  const auto give_up = std::chrono::steady_clock::now() + SPIN_LIMIT;
  for (unsigned spin = 1;; ++spin) {
    if (value.load(std::memory_order_acquire) != old) return;
    pause_briefly();
    if (spin % 64 == 0 && std::chrono::steady_clock::now() > give_up) break;
  }
  while (value.load(std::memory_order_acquire) == old) value.wait(old, std::memory_order_acquire);
}

}  // namespace

FinishingThread::FinishingThread(Finish finish)
    : finish_(std::move(finish)), thread_([this] { run(); }) {}

FinishingThread::~FinishingThread() {
  finish_all();
  thread_.join();
}

bool FinishingThread::wait_until_done() {
  for (std::uint32_t now; (now = finished_.load(std::memory_order_acquire)) != handed_;) {
    await_change(finished_, now);
  }
  return !stopped_.load(std::memory_order_acquire);
}

void FinishingThread::hand_over(PreparedFile file) {
  slot_ = std::move(file);
  ++handed_;
  posted_.fetch_add(1, std::memory_order_release);
  posted_.notify_one();
}

std::exception_ptr FinishingThread::finish_all() {
  wait_until_done();
  if (!closed_) {
    closed_ = true;
    posted_.fetch_add(1, std::memory_order_release);  // with the slot empty: the close
    posted_.notify_one();
  }
  return failure_;
}

// The file, and its copy if it is dropped, are gone before the job thread hears
// that it is done.
void FinishingThread::finish_one(PreparedFile file) {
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
    await_change(posted_, seen);
    if (!slot_) return;  // the close: nothing more comes
    finish_one(std::move(*slot_));
    slot_.reset();
    finished_.fetch_add(1, std::memory_order_release);
    finished_.notify_one();
  }
}

}  // namespace sorvane::detail
