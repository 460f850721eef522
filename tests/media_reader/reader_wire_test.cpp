/*
 * Encodes requests and readings into frames and decodes them again, checking that the fields come
 * back equal and that altered payloads are refused with a given reason. Both tests go through
 * payload_of, which checks a frame's header and strips it, since the decoders take the payload
 * alone. The refusal test starts from what the encoder wrote and changes one place at a time, so a
 * refusal points at that place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_reader/reader_wire.hpp"

namespace sorvane::media_reader {
namespace {

namespace fs = std::filesystem;

// The header must give the count of the bytes after it, not of the whole frame. EXPECT does not
// stop the caller, so a wrong length is reported and the decoder still gets the rest.
std::string payload_of(const std::string& frame) {
  EXPECT_EQ(frame_length(frame.substr(0, FRAME_HEADER_BYTES)), frame.size() - FRAME_HEADER_BYTES);
  return frame.substr(FRAME_HEADER_BYTES);
}

// Every field crosses as it was: a name's raw bytes (not UTF-8, a line break),
// negative and fractional numbers, a JPEG's zero bytes.
TEST(ReaderWire, EveryFieldCrossesAsItWas) {
  MediaRequest request;
  request.file = fs::path(std::string("/p/\xff\xfe clip\n\x01.mov"));
  request.kind = media::MediaKind::camera_raw;
  request.options.thumbnail = false;
  request.options.thumbnail_width = -7;
  // This budget is more than 32 bits can hold, so a narrower field on the wire would change it.
  request.options.time_budget = std::chrono::milliseconds(123456789012);

  const MediaRequest back = decode_request(payload_of(encode_request(request)));
  EXPECT_EQ(back.file.native(), request.file.native());
  EXPECT_EQ(back.kind, request.kind);
  EXPECT_EQ(back.options.thumbnail, false);
  EXPECT_EQ(back.options.thumbnail_width, -7);
  EXPECT_EQ(back.options.time_budget, request.options.time_budget);

  media::MediaReading reading;
  reading.video = media::VideoFacts{12.345, 3840, 2160, 30000, 1001, "prores", "01:00:00:00", "HQ"};
  reading.audio = media::AudioFacts{-0.5, 48000, 6, 24};
  reading.image = media::ImageFacts{1, 2};
  reading.raw = media::RawFacts{"Canon EOS 5D Mark IV", 6720, 4480};
  // The length of 6 is needed: without it the string would end at the first zero byte and hold two
  // bytes.
  reading.thumbnail_jpeg = std::string("\xff\xd8\0\0\xff\xd9", 6);
  reading.thumbnail_source = media::ThumbnailSource::reduced_decode;
  reading.problem = "time budget spent";

  const media::MediaReading read = decode_reading(payload_of(encode_reading(reading)));
  // Stops here if a part is missing, since the lines below dereference all four.
  ASSERT_TRUE(read.video && read.audio && read.image && read.raw);
  EXPECT_EQ(read.video->duration_seconds, 12.345);
  EXPECT_EQ(read.video->width, 3840);
  EXPECT_EQ(read.video->height, 2160);
  EXPECT_EQ(read.video->frame_rate_num, 30000);
  EXPECT_EQ(read.video->frame_rate_den, 1001);
  EXPECT_EQ(read.video->codec, "prores");
  EXPECT_EQ(read.video->timecode, "01:00:00:00");
  EXPECT_EQ(read.video->profile, "HQ");
  EXPECT_EQ(read.audio->duration_seconds, -0.5);
  EXPECT_EQ(read.audio->sample_rate, 48000);
  EXPECT_EQ(read.audio->channels, 6);
  EXPECT_EQ(read.audio->bit_depth, 24);
  EXPECT_EQ(read.image->width, 1);
  EXPECT_EQ(read.image->height, 2);
  EXPECT_EQ(read.raw->camera, "Canon EOS 5D Mark IV");
  EXPECT_EQ(read.raw->width, 6720);
  EXPECT_EQ(read.raw->height, 4480);
  EXPECT_EQ(read.thumbnail_jpeg, reading.thumbnail_jpeg);
  EXPECT_EQ(read.thumbnail_source, media::ThumbnailSource::reduced_decode);
  EXPECT_EQ(read.problem, reading.problem);

  const media::MediaReading none = decode_reading(payload_of(encode_reading({})));
  EXPECT_FALSE(none.has_facts());
  EXPECT_TRUE(none.thumbnail_jpeg.empty());
}

// A payload that is not exactly one message is refused, never read past its end.
TEST(ReaderWire, RefusesWhatTheEncoderWouldNotWrite) {
  media::MediaReading audio;
  audio.audio = media::AudioFacts{1.5, 44100, 2, 16};
  audio.problem = "no thumbnail";
  const std::string good = payload_of(encode_reading(audio));
  // The audio's flag is the second byte (after the video's); its problem's length
  // sits 4 + 12 bytes before the end, the thumbnail's source the byte before.
  std::string bad_flag = good;
  bad_flag[1] = '\x02';
  std::string long_text = good;
  // This is the first byte of the problem's four-byte length, which was 12. Changed to 0x7f, it
  // claims more than the 12 bytes that are left.
  long_text[long_text.size() - 16] = '\x7f';
  std::string bad_source = good;
  bad_source[bad_source.size() - 17] = '\x09';
  std::string bad_kind = payload_of(encode_request({"a.mov", media::MediaKind::video, {}}));
  bad_kind[4 + 5] = '\x09';  // after the path's length and bytes

  // An exception of another type is not caught and fails the test. "accepted" matches none of the
  // expected reasons, so a payload let through fails too.
  const auto refusal = [](const auto& decode, const std::string& payload) -> std::string {
    try {
      decode(payload);
    } catch (const MalformedMessage& refused) {
      return refused.what();
    }
    return "accepted";
  };
  struct Case {
    const char* what;
    std::string payload;
    std::string refusal;
  };
  const std::string cut = "the message ends inside a field";
  const std::vector<Case> cases = {
      {"empty", "", cut},
      {"cut short", good.substr(0, good.size() - 1), cut},
      {"a byte past its end", good + "x", "1 bytes past the end of the message"},
      {"a flag that is neither 0 nor 1", bad_flag, "a flag byte of 2"},
      {"a text longer than what is left", long_text, cut},
      {"a thumbnail source past the last", bad_source, "a thumbnail source of 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusal(decode_reading, c.payload), c.refusal);
  }
  EXPECT_EQ(refusal(decode_request, bad_kind), "a media kind of 9");
  // The header has its low byte first: 01 00 00 04 is 67108865, one more than the limit, and 00 00
  // 00 04 is the limit itself, which is still allowed.
  EXPECT_THROW(frame_length(std::string("\x01\x00\x00\x04", 4)), MalformedMessage);
  EXPECT_EQ(frame_length(std::string("\x00\x00\x00\x04", 4)), MAX_FRAME_BYTES);
}

}  // namespace
}  // namespace sorvane::media_reader
