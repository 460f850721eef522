#include "folders/finishing_thread.hpp"

#include <utility>

namespace sorvane::detail {

FinishingThread::FinishingThread(Finish finish)
    : finish_(std::move(finish)), thread_([this] { run(); }) {}

FinishingThread::~FinishingThread() {
  finish_all();
  thread_.join();
}

bool FinishingThread::wait_until_done() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return (!waiting_ && !busy_) || stopped_; });
  return !stopped_;
}

void FinishingThread::hand_over(PreparedFile file) {
  const std::lock_guard lock(mutex_);
  waiting_ = std::move(file);
  changed_.notify_all();
}

std::exception_ptr FinishingThread::finish_all() {
  std::unique_lock lock(mutex_);
  closing_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return !waiting_ && !busy_; });
  return failure_;
}

void FinishingThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return waiting_ || closing_; });
    if (!waiting_) return;
    PreparedFile file = std::move(*waiting_);
    waiting_.reset();
    if (stopped_) {
      changed_.notify_all();
      continue;  // dropped: its copy was never named
    }
    busy_ = true;
    changed_.notify_all();
    lock.unlock();
    bool go_on = false;
    std::exception_ptr failure;
    try {
      go_on = finish_(file);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    busy_ = false;
    if (!go_on) stopped_ = true;
    if (failure && !failure_) failure_ = failure;
    changed_.notify_all();
  }
}

}  // namespace sorvane::detail
