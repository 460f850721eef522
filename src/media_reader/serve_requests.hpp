#pragma once

#include <filesystem>
#include <functional>

#include "media/media_facts.hpp"

// The media reader process's side: requests in, readings out.
namespace sorvane::media_reader {

using ReadFunction = std::function<media::MediaReading(
    const std::filesystem::path& file, media::MediaKind kind, const media::ReadOptions& options)>;

// Reads request frames from in and answers each with the reading read gives, on
// out, until in ends between two frames. Returns the process's exit status: 0 at
// that end, 1 (having said why on stderr) for a broken request or a failed write.
int serve_requests(int in, int out, const ReadFunction& read);

}  // namespace sorvane::media_reader
