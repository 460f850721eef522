#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/media_facts.hpp"

namespace sorvane::report {

// The kind of media a category folder holds, if any: _VIDEOS holds video.
std::optional<media::MediaKind> media_kind_of(std::string_view category);

// One fact of a file: its name ("duration"), its exact value ("7.040") and how
// the page shows it ("0:07,04").
struct MediaFact {
  std::string_view name;
  std::string value;
  std::string shown;
};

// The facts a reading holds, in the order the page shows them; none when it
// holds none.
std::vector<MediaFact> media_facts(const media::MediaReading& reading, std::string_view lang);

// The facts cell of a file's row: one span per fact (class f-duration, f-size,
// f-rate, f-codec, f-timecode, f-sample-rate, f-channels, f-bit-depth, f-camera),
// each with its exact value in a data-value attribute; "without media facts"
// when the reading has none.
std::string media_facts_html(const media::MediaReading& reading, std::string_view lang);

}  // namespace sorvane::report
