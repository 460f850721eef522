#pragma once

#include <filesystem>

#include "media/ffmpeg_handles.hpp"
#include "media/time_budget.hpp"

namespace sorvane::media::detail {

// An opened media file with its streams found. The file is read through a
// descriptor of our own, not by name, so that no character of the name (':', '%')
// is taken for a protocol or a numbered-image pattern; every read and every
// blocking step of the demuxer gives up once budget is spent.
class MediaInput {
 public:
  MediaInput(const std::filesystem::path& file, const TimeBudget& budget);
  ~MediaInput();
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  AVFormatContext* format() const { return format_.get(); }

 private:
  int fd_ = -1;
  const TimeBudget* budget_;
  AVIOContext* io_ = nullptr;
  FormatContext format_;

  static int read(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
  static int interrupted(void* opaque);
};

}  // namespace sorvane::media::detail
