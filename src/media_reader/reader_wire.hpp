#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "media/media_facts.hpp"

// The messages between the job report and the media reader process: one request
// (a file to read) and one answer (its reading) at a time, each a frame of a
// 4-byte little-endian length and that many bytes. Both sides use this file alone,
// so the two can never disagree on a field.
namespace sorvane::media_reader {

// No frame is longer: a longer length is a broken peer, refused before anything
// is allocated for it.
inline constexpr std::size_t MAX_FRAME_BYTES = 64 * 1024 * 1024;
inline constexpr std::size_t FRAME_HEADER_BYTES = 4;

struct MediaRequest {
  std::filesystem::path file;  // its bytes as they are
  media::MediaKind kind = media::MediaKind::video;
  media::ReadOptions options;
};

// A frame that does not hold what it should; what() says where it went wrong.
struct MalformedMessage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Each returns the whole frame: header and payload.
std::string encode_request(const MediaRequest& request);
std::string encode_reading(const media::MediaReading& reading);

// The payload's length from a frame's header; throws MalformedMessage past
// MAX_FRAME_BYTES.
std::size_t frame_length(std::string_view header);

// Each takes a frame's payload (the bytes after the header) and throws
// MalformedMessage unless it holds exactly one message.
MediaRequest decode_request(std::string_view payload);
media::MediaReading decode_reading(std::string_view payload);

}  // namespace sorvane::media_reader
