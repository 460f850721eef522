#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.hpp"

// Real media made at test time with the ffmpeg program, and what ffprobe says of it.
namespace sorvane::testing_support {

// Runs ffmpeg quietly with args; throws when it cannot (a missing ffmpeg fails
// the test loudly).
inline void ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProcessResult made = run_process(argv, child_environment({}));
  if (made.exit_code != 0) {
    throw std::runtime_error("ffmpeg failed (is the ffmpeg package installed?): " + made.err);
  }
}

// ffprobe's JSON of a file's format and streams.
inline nlohmann::json ffprobe(const std::filesystem::path& file) {
  const ProcessResult probed = run_process(
      {"ffprobe", "-v", "error", "-of", "json", "-show_format", "-show_streams", file.string()},
      child_environment({}));
  if (probed.exit_code != 0) {
    throw std::runtime_error("ffprobe failed on " + file.string() + ": " + probed.err);
  }
  return nlohmann::json::parse(probed.out);
}

// The first stream of a kind ("video", "audio") in ffprobe's JSON.
inline const nlohmann::json& probed_stream(const nlohmann::json& probe, const std::string& kind) {
  for (const nlohmann::json& stream : probe.at("streams")) {
    if (stream.at("codec_type") == kind) return stream;
  }
  throw std::runtime_error("ffprobe found no " + kind + " stream");
}

inline void random_bytes_file(const std::filesystem::path& path, std::size_t size,
                              std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  std::ofstream(path, std::ios::binary) << bytes;
}

// A DPX file of header_bytes bytes holding nothing but the header fields a reader
// needs for the frame's size: the magic number ("SDPX" big-endian, else "XPDS")
// and the pixels per line and lines per element at 772 and 776. No decoder can
// make a picture of it.
inline void dpx_header_file(const std::filesystem::path& path, std::uint32_t width,
                            std::uint32_t height, bool big_endian,
                            std::size_t header_bytes = 2048) {
  std::string bytes(header_bytes, '\0');
  auto put = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4 && at + i < bytes.size(); ++i) {
      const int shift = big_endian ? 24 - 8 * i : 8 * i;
      bytes[at + i] = static_cast<char>((value >> shift) & 0xFF);
    }
  };
  bytes.replace(0, 4, big_endian ? "SDPX" : "XPDS");
  put(772, width);
  put(776, height);
  std::ofstream(path, std::ios::binary) << bytes;
}

// The media of a shoot, in folder: two clips (QuickTime H.264 with a start
// timecode, MP4 MPEG-4 with AAC at 29.97), a 24-bit WAV, a JPEG, a PNG whose name
// needs HTML escaping, and a .mov that is random bytes.
struct MediaSet {
  static constexpr const char* MOV = "cena a\xc3\xa7\xc3\xa3o.mov";
  static constexpr const char* MP4 = "clip.mp4";
  static constexpr const char* WAV = "tone.wav";
  static constexpr const char* JPG = "still.jpg";
  static constexpr const char* PNG = "a<b>&'\".png";
  static constexpr const char* DAMAGED = "damaged.mov";

  static void make(const std::filesystem::path& folder) {
    ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "2", "-c:v", "libx264",
            "-pix_fmt", "yuv420p", "-timecode", "01:00:00:00", (folder / MOV).string()});
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30000/1001", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000", "-t", "1.5", "-c:v", "mpeg4", "-c:a", "aac",
            "-shortest", (folder / MP4).string()});
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "1.2", "-ac", "2",
            "-c:a", "pcm_s24le", (folder / WAV).string()});
    ffmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=400x300", "-frames:v", "1", (folder / JPG).string()});
    ffmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=256x128", "-frames:v", "1", (folder / PNG).string()});
    random_bytes_file(folder / DAMAGED, 64 * 1024, 22);
  }
};

}  // namespace sorvane::testing_support
