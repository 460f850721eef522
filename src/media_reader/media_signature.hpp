#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "media/media_facts.hpp"

namespace sorvane::media_reader {

// Why the media reader is not asked about file: a name of a format whose files
// all begin alike (a QuickTime or MP4 file with a box of a known type) on a
// file that does not, such as random bytes named .mov. Reading its first bytes
// costs a small part of asking the reader, whose demuxers would probe it at
// length. Empty when the reader is to be asked, also when the file cannot be
// opened here (the reader then says why).
std::optional<std::string> not_worth_reading(const std::filesystem::path& file,
                                             media::MediaKind kind);

}  // namespace sorvane::media_reader
