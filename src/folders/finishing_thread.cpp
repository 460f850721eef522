#include "folders/finishing_thread.hpp"

#include <utility>

namespace sorvane::detail {

FinishingThread::FinishingThread(Finish finish, Drop drop)
    : finish_(std::move(finish)), drop_(std::move(drop)), thread_([this] { run(); }) {}

FinishingThread::~FinishingThread() {
  finish_all();
  thread_.join();
}

bool FinishingThread::has_room(std::uint64_t bytes) const {
  const std::uint32_t ahead = handed_ - finished_;
  return ahead == 0 || (ahead < MAX_FILES_AHEAD && bytes_ahead_ + bytes <= MAX_BYTES_AHEAD);
}

bool FinishingThread::worth_waking_finisher() const {
  return closed_ || finishing_all_ || job_thread_waits_for_ || handed_ - finished_ >= WAKE_FILES ||
         bytes_ahead_ >= WAKE_BYTES;
}

bool FinishingThread::worth_waking_job_thread() const {
  if (finishing_all_) return finished_ == handed_;
  if (!job_thread_waits_for_) return false;
  if (stopped_) return true;
  const std::uint32_t ahead = handed_ - finished_;
  return has_room(*job_thread_waits_for_) && (ahead == 0 || ahead + WAKE_FILES <= MAX_FILES_AHEAD);
}

bool FinishingThread::wait_for_room(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  if (!stopped_ && !has_room(bytes)) {
    job_thread_waits_for_ = bytes;
    if (finisher_sleeps_) finisher_wakes_.notify_one();
    job_thread_wakes_.wait(lock, [&] { return stopped_ || has_room(bytes); });
    job_thread_waits_for_.reset();
  }
  return !stopped_;
}

void FinishingThread::hand_over(PreparedFile file, std::uint64_t bytes) {
  // The slot is free: the file that held it is finished, or it was never used.
  const std::uint32_t slot = handed_ % MAX_FILES_AHEAD;
  slots_[slot] = std::move(file);
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    bytes_[slot] = bytes;
    bytes_ahead_ += bytes;
    ++handed_;
    wake = finisher_sleeps_ && worth_waking_finisher();
  }
  if (wake) finisher_wakes_.notify_one();
}

std::exception_ptr FinishingThread::finish_all() {
  std::unique_lock lock(mutex_);
  finishing_all_ = true;
  if (finisher_sleeps_) finisher_wakes_.notify_one();
  job_thread_wakes_.wait(lock, [&] { return finished_ == handed_; });
  finishing_all_ = false;
  if (!closed_) {
    closed_ = true;
    finisher_wakes_.notify_one();
  }
  return failure_;
}

// The file, and its copy if it is dropped, are gone before the job thread hears
// that it is done.
void FinishingThread::finish_one(PreparedFile& file) {
  try {
    if (!finish_(file)) {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
  } catch (...) {
    const std::lock_guard lock(mutex_);
    failure_ = std::current_exception();
    stopped_ = true;
  }
}

void FinishingThread::run() {
  for (std::uint32_t seen = 0;; ++seen) {
    bool dropped = false;
    {
      std::unique_lock lock(mutex_);
      while (handed_ == seen && !closed_) {
        finisher_sleeps_ = true;
        finisher_wakes_.wait_for(lock, MAX_SLEEP, [&] {
          return closed_ || (handed_ != seen && worth_waking_finisher());
        });
        finisher_sleeps_ = false;
      }
      if (handed_ == seen) return;  // closed: nothing more comes
      dropped = stopped_;
    }
    // The job thread leaves this slot alone until the file in it is counted finished.
    std::optional<PreparedFile>& slot = slots_[seen % MAX_FILES_AHEAD];
    if (!dropped) {
      finish_one(*slot);
    } else if (drop_) {
      drop_(*slot);
    }
    slot.reset();
    bool wake = false;
    {
      const std::lock_guard lock(mutex_);
      bytes_ahead_ -= bytes_[seen % MAX_FILES_AHEAD];
      ++finished_;
      wake = worth_waking_job_thread();
    }
    if (wake) job_thread_wakes_.notify_one();
  }
}

}  // namespace sorvane::detail
