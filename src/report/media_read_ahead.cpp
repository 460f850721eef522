#include "report/media_read_ahead.hpp"

#include <chrono>
#include <utility>
#include <vector>

#include "media_reader/media_reader_location.hpp"
#include "media_reader/media_reader_pool.hpp"
#include "media_reader/media_signature.hpp"
#include "media_reader/reader_wire.hpp"
#include "report/job_report.hpp"
#include "report/media_cell.hpp"

namespace sorvane::report {

namespace fs = std::filesystem;

namespace {

// A queue this long holds some 150 KiB of names; past it, files are left to the
// report rather than held in memory.
constexpr std::size_t MAX_QUEUED = 1024;
// Waking a sleeping thread costs more than queuing a small file: the reading
// thread is woken once this many files wait, or looks by itself after WAKE_AFTER.
constexpr std::size_t WAKE_FILES = 32;
constexpr std::chrono::milliseconds WAKE_AFTER{10};

// A file's reading on its way to the spool, in the batch's order: made here (a
// file no reader would read), or still the pool's.
struct InFlight {
  std::size_t index;
  bool by_reader;
  std::optional<media::MediaReading> reading;  // none: the pool's next to take
};

}  // namespace

MediaReadAhead::MediaReadAhead(ReadAheadOptions options)
    : options_(std::move(options)), readings_(options_.spool_folder) {}

MediaReadAhead::~MediaReadAhead() { finish(true); }

void MediaReadAhead::filed(std::string_view category, const fs::path& copy) noexcept {
  const std::size_t index = filed_++;
  const std::optional<media::MediaKind> kind = media_kind_of(category);
  if (!kind) return;
  const bool thumbnail = media_files_++ < options_.thumbnail_cap;
  try {
    bool wake = false;
    {
      const std::scoped_lock lock(mutex_);
      if (finishing_ || queue_.size() >= MAX_QUEUED) return;
      queue_.push_back({index, copy, *kind, thumbnail});
      wake = reader_waits_ && queue_.size() == WAKE_FILES;
    }
    if (!thread_.joinable()) {
      thread_ = std::jthread([this] { read_queued(); });
    } else if (wake) {
      changed_.notify_one();
    }
  } catch (...) {
    // Out of memory or of threads: the report reads what is left itself.
    const std::scoped_lock lock(mutex_);
    finishing_ = true;
    queue_.clear();
  }
}

void MediaReadAhead::finish(bool abandon) {
  {
    const std::scoped_lock lock(mutex_);
    if (finishing_) return;
    abandon_ = abandon;
    stopping_ = true;
    finishing_ = true;
    queue_.clear();
  }
  changed_.notify_one();
  if (thread_.joinable()) thread_.join();
}

bool MediaReadAhead::reads_as(const ReportOptions& options) const {
  return options.thumbnail_cap == options_.thumbnail_cap &&
         options.media.thumbnail == options_.media.thumbnail &&
         options.media.thumbnail_width == options_.media.thumbnail_width &&
         options.media.time_budget == options_.media.time_budget &&
         options.readers == options_.readers;
}

std::optional<MediaReadAhead::Reading> MediaReadAhead::reading_of(std::size_t index) {
  if (!reader_) reader_.emplace(readings_.read());
  while (!next_ || next_->index < index) {
    if (!reader_->more()) return std::nullopt;
    Next read{reader_->get_number<std::uint64_t>(), reader_->get_number<std::uint8_t>() != 0, {}};
    reader_->get_text(read.payload);
    next_ = std::move(read);
  }
  if (next_->index != index) return std::nullopt;
  Reading reading{media_reader::decode_reading(next_->payload), next_->by_reader};
  next_.reset();
  return reading;
}

std::optional<std::string> MediaReadAhead::cannot_start() const {
  const std::scoped_lock lock(mutex_);
  return cannot_start_;
}

// Waits until files wait to be read or the reading is to end; false when it is.
bool MediaReadAhead::wait_for_files(std::unique_lock<std::mutex>& lock) {
  while (!finishing_ && queue_.size() < WAKE_FILES) {
    reader_waits_ = true;
    const bool timed_out = changed_.wait_for(lock, WAKE_AFTER) == std::cv_status::timeout;
    reader_waits_ = false;
    if (timed_out && !queue_.empty()) break;
  }
  return !finishing_;
}

// The reading thread: the queued files through the pool, their readings into the
// spool in the order they were filed. At most two files a reader wait in the
// pool, each holding one reading.
void MediaReadAhead::read_queued() noexcept {
  try {
    read_through_pool();
  } catch (...) {
    // Out of memory: the files whose readings were not kept are read by the report.
  }
}

void MediaReadAhead::read_through_pool() {
  media_reader::MediaReaderPool pool(
      options_.media_reader.empty() ? media_reader::find_media_reader() : options_.media_reader,
      [this](const std::string& reason) {
        const std::scoped_lock lock(mutex_);
        cannot_start_ = reason;
      },
      options_.readers);
  const std::size_t most_in_pool = 2 * std::max<std::size_t>(1, options_.readers);
  std::deque<InFlight> in_flight;
  std::size_t in_pool = 0;
  const auto keep_oldest = [&] {
    InFlight& oldest = in_flight.front();
    if (!oldest.reading) {
      oldest.reading = pool.take();
      --in_pool;
    }
    readings_.put_number<std::uint64_t>(oldest.index);
    readings_.put_number<std::uint8_t>(oldest.by_reader ? 1 : 0);
    const std::string frame = media_reader::encode_reading(*oldest.reading);
    readings_.put_text(std::string_view(frame).substr(media_reader::FRAME_HEADER_BYTES));
    in_flight.pop_front();
    ++kept_;
  };
  std::vector<Queued> batch;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (!wait_for_files(lock)) break;
      batch.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
      queue_.clear();
    }
    for (Queued& file : batch) {
      if (stopping_) break;
      InFlight next{file.index, false, std::nullopt};
      if (std::optional<std::string> why = media_reader::not_worth_reading(file.copy, file.kind)) {
        next.reading.emplace().problem = std::move(*why);
      } else {
        media::ReadOptions read = options_.media;
        read.thumbnail = file.thumbnail;
        pool.give(file.copy, file.kind, read);
        next.by_reader = true;
        ++in_pool;
      }
      in_flight.push_back(std::move(next));
      while (in_pool > most_in_pool || (!in_flight.empty() && in_flight.front().reading)) {
        keep_oldest();
      }
    }
    // With nothing more to give the pool, its readings are kept as they come.
    bool idle = false;
    {
      const std::scoped_lock lock(mutex_);
      idle = queue_.empty();
    }
    while (idle && !stopping_ && !in_flight.empty()) keep_oldest();
  }
  while (!abandon_ && !in_flight.empty()) keep_oldest();
}

}  // namespace sorvane::report
