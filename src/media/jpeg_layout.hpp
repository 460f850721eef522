#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Where a JPEG file keeps what the report needs, read from its markers alone:
// the picture's size (its frame header) and the small picture a camera stores in
// its EXIF block, if any. Nothing is decoded.
namespace sorvane::media::detail {

struct ByteRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct JpegLayout {
  int width = 0;
  int height = 0;
  std::optional<ByteRange> exif_thumbnail;  // a JPEG of its own, within the file
};

// Hands back up to length bytes of the file from offset (fewer at its end).
using ByteReader = std::string_view (*)(void* source, std::uint64_t offset, std::size_t length);

// The layout of the JPEG whose bytes read gives; empty when it does not start as
// a JPEG or ends before its frame header.
std::optional<JpegLayout> read_jpeg_layout(ByteReader read, void* source);

// The layout of a JPEG held whole in memory.
std::optional<JpegLayout> jpeg_layout_of(std::string_view bytes);

}  // namespace sorvane::media::detail
