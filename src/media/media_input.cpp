/*
 * Opens a media file for FFmpeg over its own descriptor and callbacks, and finds its streams.
 * FFmpeg hands this object back to read, seek and interrupted as an opaque pointer, so it must
 * stay at its address, and the budget must outlive it. Release runs in a fixed order: the format
 * context, which still uses the I/O, then the buffer, the I/O context and the descriptor.
 */
#include "media/media_input.hpp"

extern "C" {
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "media/format_probe.hpp"
#include "media/untouched_file.hpp"

namespace sorvane::media::detail {

namespace {

constexpr int IO_BUFFER_SIZE = 64 * 1024;

}  // namespace

MediaInput::MediaInput(const std::filesystem::path& file, const TimeBudget& budget)
    : budget_(&budget) {
  fd_ = open_untouched(file);
  if (fd_ < 0) throw MediaError(std::string("cannot open: ") + std::strerror(errno));
  // No destructor runs for an object whose constructor throws, so the handler below undoes each
  // step itself.
  try {
    auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER_SIZE));
    if (buffer == nullptr) throw std::bad_alloc();
    io_ = avio_alloc_context(buffer, IO_BUFFER_SIZE, 0, this, &MediaInput::read, nullptr,
                             &MediaInput::seek);
    if (io_ == nullptr) {
      // Without an I/O context nothing else owns the buffer, and the handler frees it only through
      // io_.
      av_free(buffer);
      throw std::bad_alloc();
    }
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) throw std::bad_alloc();
    context->pb = io_;
    // Makes closing the format leave pb alone, as it is freed separately.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Set before the opening, which already reads from the file.
    context->interrupt_callback = {&MediaInput::interrupted, this};
    if (const unsigned probe_bytes = format_probe_bytes(file); probe_bytes > 0) {
      context->format_probesize = static_cast<int>(probe_bytes);
    }
    // On failure avformat_open_input frees the context (not our I/O).
    check(avformat_open_input(&context, nullptr, nullptr, nullptr), "cannot read the format");
    format_.reset(context);
    check(avformat_find_stream_info(format_.get(), nullptr), "cannot find the streams");
  } catch (...) {
    format_.reset();
    // Freed through io_, not the first pointer, because FFmpeg may have replaced the buffer;
    // avio_context_free does not free it.
    if (io_ != nullptr) av_freep(&io_->buffer);
    avio_context_free(&io_);
    ::close(fd_);
    throw;
  }
}

MediaInput::~MediaInput() {
  format_.reset();
  av_freep(&io_->buffer);
  avio_context_free(&io_);
  ::close(fd_);
}

int MediaInput::read(void* opaque, std::uint8_t* buffer, int size) {
  auto* input = static_cast<MediaInput*>(opaque);
  // An error instead of an end of file, so that a spent budget is not taken for a shorter file.
  if (input->budget_->spent()) return AVERROR_EXIT;
  ssize_t got = 0;
  do {
    got = ::read(input->fd_, buffer, static_cast<std::size_t>(size));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return AVERROR(errno);
  if (got == 0) return AVERROR_EOF;
  return static_cast<int>(got);
}

std::int64_t MediaInput::seek(void* opaque, std::int64_t offset, int whence) {
  auto* input = static_cast<MediaInput*>(opaque);
  // A question for the file's size, which must not move the reading place.
  if ((whence & AVSEEK_SIZE) != 0) {
    struct stat status {};
    if (::fstat(input->fd_, &status) != 0) return AVERROR(errno);
    return status.st_size;
  }
  // AVSEEK_FORCE is FFmpeg's own flag and means nothing to lseek.
  const off_t at = ::lseek(input->fd_, offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

int MediaInput::interrupted(void* opaque) {
  return static_cast<MediaInput*>(opaque)->budget_->spent() ? 1 : 0;
}

}  // namespace sorvane::media::detail
