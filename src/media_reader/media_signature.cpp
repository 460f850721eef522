#include "media_reader/media_signature.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "media/untouched_file.hpp"

namespace sorvane::media_reader {

namespace {

constexpr std::string_view BOXED_NAMES[] = {".mov", ".mp4", ".m4v", ".m4a", ".3gp", ".3g2"};
// The box types a QuickTime or MP4 file may begin with, as its demuxer takes them.
constexpr std::string_view FIRST_BOXES[] = {"ftyp", "moov", "mdat", "wide", "free", "skip",
                                            "pnot", "uuid", "junk", "PICT", "pict", "moof",
                                            "styp", "sidx", "udta", "meta", "prfl"};

bool named_as_boxed(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::ranges::find(BOXED_NAMES, std::string_view(extension)) != std::end(BOXED_NAMES);
}

}  // namespace

std::optional<std::string> not_worth_reading(const std::filesystem::path& file,
                                             media::MediaKind kind) {
  if (kind != media::MediaKind::video && kind != media::MediaKind::audio) return std::nullopt;
  if (!named_as_boxed(file)) return std::nullopt;
  bool plain = false;
  const int fd = media::open_untouched(file, &plain);
  if (fd < 0) return std::nullopt;
  std::array<char, 8> head{};
  ssize_t got = 0;
  {
    // Only a plain open can move the access time (on a file system that keeps
    // O_NOATIME): the time is then put back.
    std::optional<media::AccessTimeKept> atime;
    if (plain) atime.emplace(file);
    do {
      got = ::pread(fd, head.data(), head.size(), 0);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
  }
  if (got < 0) return std::nullopt;
  const std::string_view type =
      got == static_cast<ssize_t>(head.size()) ? std::string_view(head.data() + 4, 4) : "";
  if (std::ranges::find(FIRST_BOXES, type) != std::end(FIRST_BOXES)) return std::nullopt;
  return "not a QuickTime or MP4 file: it begins with no box";
}

}  // namespace sorvane::media_reader
