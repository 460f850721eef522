#include "folders/finishing_thread.hpp"

#include <utility>

namespace sorvane::detail {

FinishingThread::FinishingThread(Finish finish, Drop drop)
    : finish_(std::move(finish)), drop_(std::move(drop)), thread_([this] { run(); }) {}

FinishingThread::~FinishingThread() {
  finish_all();
  thread_.join();
}

bool FinishingThread::has_room(const Ring::Lock& lock, std::uint64_t bytes) const {
  const std::size_t ahead = ring_.ahead(lock);
  return ahead == 0 || (ahead < MAX_FILES_AHEAD && bytes_ahead_ + bytes <= MAX_BYTES_AHEAD);
}

bool FinishingThread::worth_waking_finisher(const Ring::Lock& lock) const {
  return finishing_all_ || job_thread_waits_for_ || ring_.ahead(lock) >= WAKE_FILES ||
         bytes_ahead_ >= WAKE_BYTES;
}

bool FinishingThread::worth_waking_job_thread(const Ring::Lock& lock) const {
  const std::size_t ahead = ring_.ahead(lock);
  if (finishing_all_) return ahead == 0;
  if (!job_thread_waits_for_) return false;
  if (ring_.stopped(lock)) return true;
  return has_room(lock, *job_thread_waits_for_) &&
         (ahead == 0 || ahead + WAKE_FILES <= MAX_FILES_AHEAD);
}

bool FinishingThread::wait_for_room(std::uint64_t bytes) {
  Ring::Lock lock = ring_.lock();
  if (!ring_.stopped(lock) && !has_room(lock, bytes)) {
    job_thread_waits_for_ = bytes;
    if (ring_.taker_waits(lock)) ring_.wake_taker();
    ring_.wait_for_room(lock, [&](Ring::Item) { return has_room(lock, bytes); });
    job_thread_waits_for_.reset();
  }
  return !ring_.stopped(lock);
}

void FinishingThread::hand_over(PreparedFile file, std::uint64_t bytes) {
  // The slot is free: the file that held it is finished, or it was never used.
  HandedOver& slot = ring_.next_slot();
  slot.file = std::move(file);
  slot.bytes = bytes;
  bool wake = false;
  {
    Ring::Lock lock = ring_.lock();
    bytes_ahead_ += bytes;
    ring_.hand_over(lock);
    wake = ring_.taker_waits(lock) && worth_waking_finisher(lock);
  }
  if (wake) ring_.wake_taker();
}

std::exception_ptr FinishingThread::finish_all() {
  Ring::Lock lock = ring_.lock();
  finishing_all_ = true;
  if (ring_.taker_waits(lock)) ring_.wake_taker();
  ring_.wait_until_all_taken(lock);
  finishing_all_ = false;
  ring_.close(lock);
  return ring_.failure(lock);
}

// The file, and its copy if it is dropped, are gone before the job thread hears
// that it is done.
void FinishingThread::finish_one(PreparedFile& file) {
  try {
    if (!finish_(file)) {
      Ring::Lock lock = ring_.lock();
      ring_.stop(lock);
    }
  } catch (...) {
    Ring::Lock lock = ring_.lock();
    ring_.stop(lock, std::current_exception());
  }
}

void FinishingThread::run() {
  Ring::Lock lock = ring_.lock();
  // A finishing thread that ran out of files sleeps until enough wait for it, or
  // MAX_SLEEP has passed; it ends once the ring is closed and empty.
  while (HandedOver* handed = ring_.next(
             lock, [&] { return worth_waking_finisher(lock); }, MAX_SLEEP)) {
    const bool dropped = ring_.stopped(lock);
    lock.unlock();
    // The job thread leaves this slot alone until the file in it is released.
    if (!dropped) {
      finish_one(*handed->file);
    } else if (drop_) {
      drop_(*handed->file);
    }
    handed->file.reset();
    lock.lock();
    bytes_ahead_ -= handed->bytes;
    ring_.release(lock);
    if (worth_waking_job_thread(lock)) {
      lock.unlock();
      ring_.wake_giver();
      lock.lock();
    }
  }
}

}  // namespace sorvane::detail
