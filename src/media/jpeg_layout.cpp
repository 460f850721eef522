/*
 * Walks a JPEG's markers from segment to segment up to the frame header, which gives the size. The
 * bytes come through a reader function, so one walk serves both a file read in pieces and a JPEG
 * held in memory. On the way it looks into Exif segments until one names a usable thumbnail,
 * following the TIFF directories in the block's own byte order. Offsets found there count from the
 * TIFF block and are turned into offsets of the whole JPEG.
 */
#include "media/jpeg_layout.hpp"

#include <string>

namespace sorvane::media::detail {

namespace {

constexpr std::uint16_t TIFF_THUMBNAIL_OFFSET = 0x0201;  // JPEGInterchangeFormat
constexpr std::uint16_t TIFF_THUMBNAIL_LENGTH = 0x0202;  // JPEGInterchangeFormatLength
// A tag and a type of 2 bytes each, a count of 4 and a value of 4, so the value starts at byte 8.
constexpr std::size_t IFD_ENTRY_BYTES = 12;
constexpr int IFD_ENTRIES_AT_MOST = 512;  // more is a damaged block, not a camera's

// The caller makes sure that at + 1 is within bytes. Without the casts, a byte such as 0xFF would
// turn negative where char is signed.
std::uint16_t big16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                    static_cast<unsigned char>(bytes[at + 1]));
}

// The numbers of a TIFF block in its own byte order.
class TiffBlock {
 public:
  explicit TiffBlock(std::string_view block) : block_(block) {}

  // Must hold before number is called, since the byte order is read from the first byte. The
  // literals are given their length because each contains a zero byte.
  bool valid() const {
    return block_.size() >= 8 && (block_.substr(0, 4) == std::string_view("II*\0", 4) ||
                                  block_.substr(0, 4) == std::string_view("MM\0*", 4));
  }
  // Subtracting after the first test, instead of adding, keeps large values from wrapping. In a
  // block of 100 bytes, 10 bytes fit at 90 and 11 do not.
  bool fits(std::uint64_t at, std::uint64_t length) const {
    return at <= block_.size() && length <= block_.size() - at;
  }
  // Takes the most significant byte first in either order: the bytes 01 02 are 0x0201 in an "II"
  // block and 0x0102 in an "MM" one. The range must have passed fits, and bytes is at most 4.
  std::uint32_t number(std::size_t at, std::size_t bytes) const {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      const auto byte = static_cast<unsigned char>(block_[at + (little() ? bytes - 1 - i : i)]);
      value = (value << 8) | byte;
    }
    return value;
  }

 private:
  bool little() const { return block_[0] == 'I'; }
  std::string_view block_;
};

// The offset and length IFD1 (the thumbnail's directory) gives, relative to the
// TIFF block; empty when it names none or the block is damaged.
std::optional<ByteRange> tiff_thumbnail(const TiffBlock& tiff) {
  if (!tiff.valid()) return std::nullopt;
  std::uint32_t ifd = tiff.number(4, 4);
  // The first pass only steps over IFD0 to the link behind its entries; the second reads IFD1.
  for (int directory = 0; directory < 2; ++directory) {
    if (!tiff.fits(ifd, 2)) return std::nullopt;
    const std::uint32_t entries = tiff.number(ifd, 2);
    // The 4 extra bytes are the link to the next directory, read further down.
    if (entries > IFD_ENTRIES_AT_MOST || !tiff.fits(ifd + 2, entries * IFD_ENTRY_BYTES + 4)) {
      return std::nullopt;
    }
    if (directory == 1) {
      ByteRange range;
      for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + i * IFD_ENTRY_BYTES;
        const std::uint32_t tag = tiff.number(entry, 2);
        const std::uint32_t type = tiff.number(entry + 2, 2);
        // A type 3 value fills only the first 2 of its 4 bytes. Read as 4 in an "MM" block, 00 A0
        // 00 00 would be 10485760 instead of 160.
        const std::uint32_t value =
            type == 3 ? tiff.number(entry + 8, 2) : tiff.number(entry + 8, 4);
        if (tag == TIFF_THUMBNAIL_OFFSET) range.offset = value;
        if (tag == TIFF_THUMBNAIL_LENGTH) range.length = value;
      }
      if (range.length == 0 || !tiff.fits(range.offset, range.length)) return std::nullopt;
      return range;
    }
    ifd = tiff.number(ifd + 2 + entries * IFD_ENTRY_BYTES, 4);
    if (ifd == 0) return std::nullopt;
  }
  return std::nullopt;
}

bool is_frame_header(unsigned char marker) {
  // SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

struct Memory {
  std::string_view bytes;
};

std::string_view read_memory(void* source, std::uint64_t offset, std::size_t length) {
  const std::string_view bytes = static_cast<Memory*>(source)->bytes;
  // substr throws when its position is past the end, but cuts an overlong length by itself.
  if (offset >= bytes.size()) return {};
  return bytes.substr(offset, length);
}

}  // namespace

std::optional<JpegLayout> read_jpeg_layout(ByteReader read, void* source) {
  std::string_view start = read(source, 0, 2);
  if (start.size() < 2 || big16(start, 0) != 0xFFD8) return std::nullopt;
  JpegLayout layout;
  std::uint64_t at = 2;
  for (;;) {
    std::string_view head = read(source, at, 4);
    if (head.size() < 2 || static_cast<unsigned char>(head[0]) != 0xFF) return std::nullopt;
    const auto marker = static_cast<unsigned char>(head[1]);
    if (marker == 0xFF) {  // a fill byte
      // One byte only, as the second FF may itself begin the marker: FF FF C0.
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length follows
      at += 2;
      continue;
    }
    // The picture's data or its end came before a frame header, so the size stays unknown.
    if (marker == 0xD9 || marker == 0xDA || head.size() < 4) return std::nullopt;
    const std::uint16_t length = big16(head, 2);
    // The length counts its own two bytes; a smaller one would make length - 2u wrap.
    if (length < 2) return std::nullopt;
    if (is_frame_header(marker)) {
      // One byte of sample precision comes first, then the height, then the width. This read may
      // replace what head points to, so the length was taken before it.
      const std::string_view frame = read(source, at + 4, 5);
      if (frame.size() < 5) return std::nullopt;
      layout.height = big16(frame, 1);
      layout.width = big16(frame, 3);
      if (layout.width == 0 || layout.height == 0) return std::nullopt;
      return layout;
    }
    if (marker == 0xE1 && !layout.exif_thumbnail) {
      const std::string_view segment = read(source, at + 4, length - 2u);
      if (segment.size() == length - 2u && segment.starts_with(std::string_view("Exif\0\0", 6))) {
        if (const std::optional<ByteRange> found = tiff_thumbnail(TiffBlock(segment.substr(6)))) {
          // 4 bytes of marker and length and 6 of the Exif name precede the TIFF block: with the
          // segment at 2, a thumbnail offset of 300 becomes 312.
          layout.exif_thumbnail = ByteRange{at + 4 + 6 + found->offset, found->length};
        }
      }
    }
    // Only the marker's 2 bytes are added to the length: a segment at 2 with length 16 leads to
    // 20.
    at += 2u + length;
  }
}

std::optional<JpegLayout> jpeg_layout_of(std::string_view bytes) {
  Memory memory{bytes};
  return read_jpeg_layout(&read_memory, &memory);
}

}  // namespace sorvane::media::detail
