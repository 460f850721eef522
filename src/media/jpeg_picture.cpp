/*
 * Takes a JPEG file's size from its markers and, when a width is asked for, makes a thumbnail from
 * the embedded picture or else from the whole file. One descriptor serves all of these steps
 * through positioned reads, so none depends on where another left off. The size is stored before
 * the thumbnail is tried and stays in reading if that work throws.
 */
#include "media/jpeg_picture.hpp"

#include <unistd.h>

#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <string>

#include "media/ffmpeg_handles.hpp"
#include "media/frame_decoder.hpp"
#include "media/jpeg_layout.hpp"
#include "media/thumbnail_picture.hpp"
#include "media/untouched_file.hpp"

namespace sorvane::media::detail {

namespace {

constexpr std::size_t READ_BLOCK = 64 * 1024;

// A file read in blocks as the marker walk asks for its bytes.
class FileBytes {
 public:
  explicit FileBytes(int fd) : fd_(fd) {}

  static std::string_view read(void* source, std::uint64_t offset, std::size_t length) {
    return static_cast<FileBytes*>(source)->at(offset, length);
  }

  // The view points into held_ and holds only until the next call, which may refill it. With the
  // first 65536 bytes held, a request at 20 is answered from memory, while one at 70000 reads a
  // new block starting there.
  std::string_view at(std::uint64_t offset, std::size_t length) {
    if (offset < start_ || offset + length > start_ + held_.size()) {
      held_.resize(std::max(length, READ_BLOCK));
      const std::size_t got = read_fully(offset, held_.data(), held_.size());
      held_.resize(got);
      start_ = offset;
    }
    const std::size_t from = offset - start_;
    // The refill found no bytes: offset is at or past the file's end.
    if (from >= held_.size()) return {};
    return std::string_view(held_).substr(from, length);
  }

  // Goes past held_, so views handed out by at stay valid. The result is shorter than length when
  // the file ends early.
  std::string whole(std::uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    bytes.resize(read_fully(offset, bytes.data(), length));
    return bytes;
  }

 private:
  std::size_t read_fully(std::uint64_t offset, char* into, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
      const ssize_t got =
          ::pread(fd_, into + done, length - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw MediaError(std::string("cannot read: ") + std::strerror(errno));
      // The end of the file is no failure here; callers see it from the count.
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  int fd_;
  std::uint64_t start_ = 0;
  std::string held_;
};

// Closes the descriptor on each way out of read_jpeg_file, throws included. A copy would close it
// twice.
struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

}  // namespace

bool read_jpeg_file(const std::filesystem::path& file, int thumbnail_width, MediaReading& reading) {
  const int fd = open_untouched(file);
  if (fd < 0) throw MediaError(std::string("cannot open: ") + std::strerror(errno));
  const FdCloser closer{fd};
  FileBytes bytes(fd);
  const std::optional<JpegLayout> layout = read_jpeg_layout(&FileBytes::read, &bytes);
  // reading has not been touched yet at this point.
  if (!layout) return false;
  reading.image = ImageFacts{layout->width, layout->height};
  if (thumbnail_width <= 0) return true;
  try {
    if (layout->exif_thumbnail) {
      const std::string embedded =
          bytes.whole(layout->exif_thumbnail->offset, layout->exif_thumbnail->length);
      // The small picture is measured from its own markers: for a thumbnail of 160, one of 160 is
      // used and one of 120 passed over.
      const std::optional<JpegLayout> small = jpeg_layout_of(embedded);
      if (small && small->width >= thumbnail_width) {
        // reading changes only once decoding and encoding have worked, so a throw falls through to
        // the whole picture with nothing half set.
        reading.thumbnail_jpeg = encode_jpeg(*thumbnail_of_jpeg(embedded, thumbnail_width));
        reading.thumbnail_source = ThumbnailSource::embedded;
        return true;
      }
    }
  } catch (const MediaError&) {
    // A damaged small picture: the picture itself is decoded instead.
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0)
    throw MediaError(std::string("cannot stat: ") + std::strerror(errno));
  const std::string whole = bytes.whole(0, static_cast<std::size_t>(status.st_size));
  reading.thumbnail_jpeg = encode_jpeg(*thumbnail_of_jpeg(whole, thumbnail_width));
  reading.thumbnail_source = ThumbnailSource::reduced_decode;
  return true;
}

}  // namespace sorvane::media::detail
