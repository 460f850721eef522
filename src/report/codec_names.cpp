/*
 * Looks up display names for codecs by walking two small constant tables in order, comparing ids
 * and profiles byte for byte.
 */
#include "report/codec_names.hpp"

#include <utility>

namespace sorvane::report {

namespace {

constexpr std::pair<std::string_view, std::string_view> NAMES[] = {
    {"h264", "H.264"},
    {"hevc", "H.265 (HEVC)"},
    {"mpeg4", "MPEG-4 Part 2"},
    {"mpeg2video", "MPEG-2"},
    {"mpeg1video", "MPEG-1"},
    {"prores", "ProRes"},
    {"dnxhd", "DNxHD / DNxHR"},
    {"mjpeg", "Motion JPEG"},
    {"vp8", "VP8"},
    {"vp9", "VP9"},
    {"av1", "AV1"},
    {"dvvideo", "DV"},
    {"cfhd", "CineForm"},
    {"ffv1", "FFV1"},
    {"rawvideo", "uncompressed"},
    {"dpx", "DPX"},
    {"exr", "OpenEXR"},
    {"jpeg2000", "JPEG 2000"},
    {"theora", "Theora"},
    {"qtrle", "QuickTime Animation"},
};

}  // namespace

// Keys are case-sensitive: "HQ" finds "ProRes 422 HQ", while "hq" finds nothing here.
constexpr std::pair<std::string_view, std::string_view> PRORES_PROFILES[] = {
    {"Proxy", "ProRes 422 Proxy"}, {"LT", "ProRes 422 LT"}, {"Standard", "ProRes 422"},
    {"HQ", "ProRes 422 HQ"},       {"4444", "ProRes 4444"}, {"XQ", "ProRes 4444 XQ"},
};

std::string codec_name(std::string_view id, std::string_view profile) {
  // The profile matters for this id alone. An empty or unlisted one falls through to NAMES, so
  // "prores" with no profile gives "ProRes".
  if (id == "prores") {
    for (const auto& [known, name] : PRORES_PROFILES) {
      if (known == profile) return std::string(name);
    }
  }
  for (const auto& [known, name] : NAMES) {
    if (known == id) return std::string(name);
  }
  // An unlisted id still yields text, so the codec fact is not left blank for it.
  return std::string(id);
}

}  // namespace sorvane::report
