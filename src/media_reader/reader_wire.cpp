/*
 * Turns requests and readings into frames and back. The fields() overloads list each message's
 * members in wire order; encode() walks that list with an Encoder that appends bytes, decode()
 * walks the same list with a Decoder that consumes them, and the visitor's overload for a member's
 * type decides its layout. A receiver first passes the header to frame_length(), then hands that
 * many payload bytes, without the header, to decode_request() or decode_reading(). Broken input is
 * reported by throwing MalformedMessage.
 */
#include "media_reader/reader_wire.hpp"

#include <bit>
#include <chrono>
#include <concepts>
#include <optional>
#include <type_traits>

namespace sorvane::media_reader {

namespace {

namespace fs = std::filesystem;
using media::MediaKind;

// Lets one fields() overload serve both directions: T is deduced as const when encoding and as
// plain when decoding, and the const is dropped before the comparison.
template <class T, class Message>
concept Is = std::same_as<std::remove_const_t<T>, Message>;

// The fields of every message, in their order on the wire. The encoder and the
// decoder both walk these lists, so a new field is one line here.
void fields(auto& visit, Is<media::ReadOptions> auto& options) {
  visit(options.thumbnail);
  visit(options.thumbnail_width);
  visit(options.time_budget);
}

void fields(auto& visit, Is<MediaRequest> auto& request) {
  visit(request.file);
  visit(request.kind);
  // The options go inline, with no flag or length of their own.
  fields(visit, request.options);
}

void fields(auto& visit, Is<media::VideoFacts> auto& video) {
  visit(video.duration_seconds);
  visit(video.width);
  visit(video.height);
  visit(video.frame_rate_num);
  visit(video.frame_rate_den);
  visit(video.codec);
  visit(video.profile);
  visit(video.timecode);
}

void fields(auto& visit, Is<media::AudioFacts> auto& audio) {
  visit(audio.duration_seconds);
  visit(audio.sample_rate);
  visit(audio.channels);
  visit(audio.bit_depth);
}

void fields(auto& visit, Is<media::ImageFacts> auto& image) {
  visit(image.width);
  visit(image.height);
}

void fields(auto& visit, Is<media::RawFacts> auto& raw) {
  visit(raw.camera);
  visit(raw.width);
  visit(raw.height);
}

void fields(auto& visit, Is<media::MediaReading> auto& reading) {
  visit(reading.video);
  visit(reading.audio);
  visit(reading.image);
  visit(reading.raw);
  visit(reading.thumbnail_jpeg);
  visit(reading.thumbnail_source);
  visit(reading.problem);
}

// The highest values the decoder takes. An enumerator added after these must move the bound, or it
// would be encoded here and then refused on the other side.
constexpr auto LAST_KIND = static_cast<std::uint8_t>(MediaKind::camera_raw);
constexpr auto LAST_SOURCE = static_cast<std::uint8_t>(media::ThumbnailSource::video_frame);

// Writes a frame: integers little-endian, a text as its length and its bytes, an
// optional as a flag byte and, when set, its fields.
class Encoder {
 public:
  // Room for the header comes first, so the payload is appended right behind it and frame() fills
  // in the length without moving anything.
  Encoder() : frame_(FRAME_HEADER_BYTES, '\0') {}

  void operator()(bool value) { put_byte(value ? 1 : 0); }
  // A negative number travels as two's complement: -1 becomes FF FF FF FF, and the decoder's cast
  // to int32_t gives -1 back.
  void operator()(int value) { put(static_cast<std::uint32_t>(value), 4); }
  // The bit pattern is sent rather than a text, so no digits are lost to rounding.
  void operator()(double value) { put(std::bit_cast<std::uint64_t>(value), 8); }
  void operator()(std::chrono::milliseconds value) {
    put(static_cast<std::uint64_t>(value.count()), 8);
  }
  void operator()(MediaKind kind) { put_byte(static_cast<std::uint8_t>(kind)); }
  void operator()(media::ThumbnailSource source) { put_byte(static_cast<std::uint8_t>(source)); }
  void operator()(const std::string& text) {
    // Four bytes hold lengths below 4 GiB. A longer text would have its length cut here, but
    // frame() then throws, as the payload is far past MAX_FRAME_BYTES.
    put(text.size(), 4);
    frame_ += text;
  }
  void operator()(const fs::path& path) { (*this)(path.native()); }
  template <class Facts>
  void operator()(const std::optional<Facts>& facts) {
    (*this)(facts.has_value());
    // An unset optional is the single byte 0, with nothing after it.
    if (facts) fields(*this, *facts);
  }

  // Callable only on an encoder being given up, since the buffer is moved out of it. The limit is
  // checked before the header is written, so the length fits its four bytes.
  std::string frame() && {
    const std::size_t length = frame_.size() - FRAME_HEADER_BYTES;
    if (length > MAX_FRAME_BYTES) {
      throw MalformedMessage("a message of " + std::to_string(length) + " bytes is too long");
    }
    for (std::size_t i = 0; i < FRAME_HEADER_BYTES; ++i) {
      // Lowest byte first: a payload of 300 bytes (0x12C) gets the header 2C 01 00 00.
      frame_[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    return std::move(frame_);
  }

 private:
  void put_byte(std::uint8_t byte) { frame_ += static_cast<char>(byte); }
  void put(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) put_byte(static_cast<std::uint8_t>(value >> (8 * i)));
  }

  std::string frame_;
};

// Reads a payload back, refusing anything the encoder would not have written.
class Decoder {
 public:
  // The payload is only viewed, so its bytes must outlive the decoder; texts and paths are copied
  // out of it.
  explicit Decoder(std::string_view payload) : payload_(payload) {}

  void operator()(bool& value) {
    const std::uint8_t byte = take_byte();
    if (byte > 1) throw MalformedMessage("a flag byte of " + std::to_string(byte));
    value = byte == 1;
  }
  void operator()(int& value) { value = static_cast<std::int32_t>(take(4)); }
  void operator()(double& value) { value = std::bit_cast<double>(take(8)); }
  void operator()(std::chrono::milliseconds& value) {
    value = std::chrono::milliseconds(static_cast<std::int64_t>(take(8)));
  }
  void operator()(MediaKind& kind) {
    const std::uint8_t byte = take_byte();
    // Checked before the cast, so a number without an enumerator never becomes a MediaKind.
    if (byte > LAST_KIND) throw MalformedMessage("a media kind of " + std::to_string(byte));
    kind = static_cast<MediaKind>(byte);
  }
  void operator()(media::ThumbnailSource& source) {
    const std::uint8_t byte = take_byte();
    if (byte > LAST_SOURCE) throw MalformedMessage("a thumbnail source of " + std::to_string(byte));
    source = static_cast<media::ThumbnailSource>(byte);
  }
  void operator()(std::string& text) {
    const auto length = static_cast<std::size_t>(take(4));
    // A length that runs past the payload throws in take_bytes(), before text allocates anything
    // for it.
    text.assign(take_bytes(length));
  }
  void operator()(fs::path& path) {
    std::string bytes;
    (*this)(bytes);
    path = std::move(bytes);
  }
  template <class Facts>
  void operator()(std::optional<Facts>& facts) {
    bool present = false;
    (*this)(present);
    // Cleared first, so an absent value leaves nothing behind from before; a present one starts as
    // fresh Facts that fields() then fills.
    facts.reset();
    if (present) fields(*this, facts.emplace());
  }

  // To be called after the last field: bytes left over mean that the sender wrote a different
  // message from the one read.
  void finish() const {
    if (at_ != payload_.size()) {
      throw MalformedMessage(std::to_string(payload_.size() - at_) +
                             " bytes past the end of the message");
    }
  }

 private:
  std::string_view take_bytes(std::size_t count) {
    // Compared with what is left rather than as at_ + count, which could overflow. at_ never
    // passes the payload's size, so the subtraction cannot wrap.
    if (count > payload_.size() - at_) throw MalformedMessage("the message ends inside a field");
    const std::string_view bytes = payload_.substr(at_, count);
    at_ += count;
    return bytes;
  }
  std::uint8_t take_byte() { return static_cast<std::uint8_t>(take_bytes(1)[0]); }
  std::uint64_t take(int bytes) {
    const std::string_view raw = take_bytes(static_cast<std::size_t>(bytes));
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      // The byte is made unsigned first, as a signed char of 0x80 or more would set all the higher
      // bits too. It is widened before the shift, which reaches 56 for an 8-byte value.
      value |= std::uint64_t{static_cast<std::uint8_t>(raw[static_cast<std::size_t>(i)])}
               << (8 * i);
    }
    return value;
  }

  std::string_view payload_;
  std::size_t at_ = 0;
};

template <class Message>
std::string encode(const Message& message) {
  Encoder encoder;
  fields(encoder, message);
  return std::move(encoder).frame();
}

template <class Message>
Message decode(std::string_view payload) {
  Message message;
  Decoder decoder(payload);
  fields(decoder, message);
  // Without this, a payload with a valid message and extra bytes behind it would pass.
  decoder.finish();
  return message;
}

}  // namespace

std::string encode_request(const MediaRequest& request) { return encode(request); }

std::string encode_reading(const media::MediaReading& reading) { return encode(reading); }

// A header shorter than FRAME_HEADER_BYTES makes at() throw std::out_of_range, not
// MalformedMessage, so the caller must have read all four bytes.
std::size_t frame_length(std::string_view header) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < FRAME_HEADER_BYTES; ++i) {
    length |= std::size_t{static_cast<std::uint8_t>(header.at(i))} << (8 * i);
  }
  if (length > MAX_FRAME_BYTES) {
    throw MalformedMessage("a frame of " + std::to_string(length) + " bytes, more than " +
                           std::to_string(MAX_FRAME_BYTES));
  }
  return length;
}

MediaRequest decode_request(std::string_view payload) { return decode<MediaRequest>(payload); }

media::MediaReading decode_reading(std::string_view payload) {
  return decode<media::MediaReading>(payload);
}

}  // namespace sorvane::media_reader
