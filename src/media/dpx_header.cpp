/*
 * Reads a DPX frame's width and height straight from fixed places in its header, without opening a
 * decoder. The leading bytes are read into memory in one go, the magic number picks the byte
 * order, and both numbers are taken in that order and checked before they become int. A file that
 * cannot be opened, ends too early or states an impossible size ends in a MediaError.
 */
#include "media/dpx_header.hpp"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "media/ffmpeg_handles.hpp"
#include "media/untouched_file.hpp"

namespace sorvane::media::detail {

namespace {

// Where the image header keeps the frame's size, in bytes from the file's start.
// The magic number at the start tells the byte order of both.
constexpr std::size_t PIXELS_PER_LINE_AT = 772;
constexpr std::size_t LINES_AT = 776;
// 780 bytes: the height is the last field needed. A shorter file is refused even when its magic
// number is right.
constexpr std::size_t HEADER_BYTES = LINES_AT + 4;

using Header = std::array<unsigned char, HEADER_BYTES>;

// at + 4 must not pass the header's end. Each byte is widened to 32 unsigned bits before its
// shift, since a byte of 0x80 or more shifted by 24 as an int would reach the sign bit. A width of
// 1920 is 00 00 07 80 in big-endian order and 80 07 00 00 in little-endian.
std::uint32_t number_at(const Header& header, std::size_t at, bool big_endian) {
  const unsigned char* bytes = header.data() + at;
  if (big_endian) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
  }
  return std::uint32_t{bytes[3]} << 24 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[0]};
}

Header read_header(const std::filesystem::path& file) {
  const int fd = open_untouched(file);
  if (fd < 0) throw MediaError(std::string("cannot open: ") + std::strerror(errno));
  Header header{};
  std::size_t got = 0;
  while (got < header.size()) {
    // A short read is carried on from got, so the loop ends only with a full header or a throw.
    const ssize_t read =
        ::pread(fd, header.data() + got, header.size() - got, static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) {
      // errno is kept before close, which may overwrite it; 0 marks the end of the file.
      const int error = read < 0 ? errno : 0;
      ::close(fd);
      throw MediaError(error != 0 ? std::string("cannot read: ") + std::strerror(error)
                                  : std::string("too short for a DPX header"));
    }
    got += static_cast<std::size_t>(read);
  }
  ::close(fd);
  return header;
}

}  // namespace

VideoFacts dpx_header_facts(const std::filesystem::path& file) {
  const Header header = read_header(file);
  bool big_endian = false;
  if (std::memcmp(header.data(), "SDPX", 4) == 0) {
    big_endian = true;
  } else if (std::memcmp(header.data(), "XPDS", 4) != 0) {
    throw MediaError("not a DPX frame: no DPX magic number");
  }
  const std::uint32_t width = number_at(header, PIXELS_PER_LINE_AT, big_endian);
  const std::uint32_t height = number_at(header, LINES_AT, big_endian);
  // The same bounds FFmpeg's decoder holds a frame to.
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
      av_image_check_size(width, height, 0, nullptr) < 0) {
    throw MediaError("not a DPX frame: a size of " + std::to_string(width) + "x" +
                     std::to_string(height));
  }
  VideoFacts facts;
  // Nothing is lost in the narrowing, as sizes above INT32_MAX were refused above.
  facts.width = static_cast<int>(width);
  facts.height = static_cast<int>(height);
  facts.codec = avcodec_get_name(AV_CODEC_ID_DPX);
  return facts;
}

}  // namespace sorvane::media::detail
