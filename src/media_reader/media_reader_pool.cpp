#include "media_reader/media_reader_pool.hpp"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "media_reader/media_reader_process.hpp"

namespace sorvane::media_reader {

namespace fs = std::filesystem;

std::size_t default_reader_count() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

MediaReaderPool::MediaReaderPool(fs::path program,
                                 std::function<void(const std::string&)> cannot_start,
                                 std::size_t readers)
    : program_(std::move(program)),
      cannot_start_(std::move(cannot_start)),
      reader_count_(std::max<std::size_t>(1, readers)) {}

MediaReaderPool::~MediaReaderPool() {
  {
    const std::scoped_lock lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  readers_.clear();  // joins each
}

void MediaReaderPool::give(const fs::path& file, media::MediaKind kind,
                           const media::ReadOptions& options) {
  std::size_t given = 0;
  {
    const std::scoped_lock lock(mutex_);
    slots_.push_back({file, kind, options, false, std::nullopt});
    given = slots_.size();
  }
  // A reader more while more files wait than there are readers to read them.
  if (readers_.size() < reader_count_ && readers_.size() < given) {
    readers_.emplace_back([this] { serve(); });
  }
  changed_.notify_all();
}

media::MediaReading MediaReaderPool::take() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return slots_.front().reading.has_value(); });
  media::MediaReading reading = std::move(*slots_.front().reading);
  slots_.pop_front();
  return reading;
}

// One reader's thread: its own child process, reading the oldest file no other
// reader has started.
void MediaReaderPool::serve() {
  MediaReaderProcess reader(program_, [this](const std::string& reason) {
    std::call_once(told_, [&] {
      if (cannot_start_) cannot_start_(reason);
    });
  });
  std::unique_lock lock(mutex_);
  for (;;) {
    auto next = slots_.end();
    changed_.wait(lock, [&] {
      next = std::ranges::find(slots_, false, &Slot::started);
      return closing_ || next != slots_.end();
    });
    if (closing_) return;
    next->started = true;
    // Slots only leave at the front, once read: this one stays where it is.
    Slot& slot = *next;
    lock.unlock();
    media::MediaReading reading;
    try {
      reading = reader.read(slot.file, slot.kind, slot.options);
    } catch (const std::bad_alloc&) {
      reading.problem = "out of memory";
    }
    lock.lock();
    slot.reading = std::move(reading);
    changed_.notify_all();
  }
}

}  // namespace sorvane::media_reader
