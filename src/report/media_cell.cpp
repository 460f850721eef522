/*
 * Decides which category folders hold readable media and turns a finished reading into the facts
 * of a report row. media_facts builds an ordered list that pairs an exact value with a display
 * text, and media_facts_html wraps that list in spans. Escaping happens only in the HTML step, so
 * the list itself holds plain text.
 */
#include "report/media_cell.hpp"

#include <array>
#include <cstdio>

#include "core/messages.hpp"
#include "report/codec_names.hpp"
#include "report/html_text.hpp"
#include "report/report_units.hpp"

namespace sorvane::report {

namespace {

std::string seconds_value(double seconds) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.3f", seconds);
  return text.data();
}

// The exact value joins the numbers with a plain "x" (1920x1080); the shown text uses a spaced
// multiplication sign.
MediaFact size_fact(int width, int height) {
  return {"size", std::to_string(width) + "x" + std::to_string(height),
          std::to_string(width) + " \u00d7 " + std::to_string(height)};
}

}  // namespace

// The match is exact. For any other category file_rows asks for no reading and does not count the
// file towards the thumbnail cap.
std::optional<media::MediaKind> media_kind_of(std::string_view category) {
  if (category == "_VIDEOS") return media::MediaKind::video;
  if (category == "_AUDIO") return media::MediaKind::audio;
  if (category == "_IMAGES") return media::MediaKind::image;
  if (category == "_RAW") return media::MediaKind::camera_raw;
  return std::nullopt;
}

std::vector<MediaFact> media_facts(const media::MediaReading& reading, std::string_view lang) {
  std::vector<MediaFact> facts;
  // The first part present wins, in the order video, audio, image, raw; the others are ignored.
  if (const auto& video = reading.video) {
    facts.push_back({"duration", seconds_value(video->duration_seconds),
                     format_clock(video->duration_seconds)});
    facts.push_back(size_fact(video->width, video->height));
    // A numerator of zero or less leaves the rate out. The exact value keeps the fraction, such as
    // 30000/1001, which a rounded decimal would lose.
    if (video->frame_rate_num > 0) {
      facts.push_back(
          {"rate",
           std::to_string(video->frame_rate_num) + "/" + std::to_string(video->frame_rate_den),
           format_rate(video->frame_rate_num, video->frame_rate_den) + " fps"});
    }
    facts.push_back({"codec", video->codec, codec_name(video->codec, video->profile)});
    if (!video->timecode.empty())
      facts.push_back({"timecode", video->timecode, "TC " + video->timecode});
  } else if (const auto& audio = reading.audio) {
    facts.push_back({"duration", seconds_value(audio->duration_seconds),
                     format_clock(audio->duration_seconds)});
    facts.push_back({"sample-rate", std::to_string(audio->sample_rate),
                     std::to_string(audio->sample_rate) + " Hz"});
    facts.push_back({"channels", std::to_string(audio->channels),
                     tr("report.channels", {{"count", std::to_string(audio->channels)}}, lang)});
    // Without a positive bit depth the fact is omitted, not shown as 0 bits.
    if (audio->bit_depth > 0) {
      facts.push_back({"bit-depth", std::to_string(audio->bit_depth),
                       std::to_string(audio->bit_depth) + " bits"});
    }
  } else if (const auto& image = reading.image) {
    facts.push_back(size_fact(image->width, image->height));
  } else if (const auto& raw = reading.raw) {
    if (!raw->camera.empty()) facts.push_back({"camera", raw->camera, raw->camera});
    if (raw->width > 0) facts.push_back(size_fact(raw->width, raw->height));
  }
  return facts;
}

std::string media_facts_html(const media::MediaReading& reading, std::string_view lang) {
  std::string cell;
  for (const MediaFact& fact : media_facts(reading, lang)) {
    // fact.name goes in unescaped because media_facts sets it from literals; as a string_view, it
    // also needs text that outlives the list.
    cell += "<span class=\"f-" + std::string(fact.name) + "\" data-value=\"" +
            html_escape(fact.value) + "\">" + html_escape(fact.shown) + "</span>";
  }
  // Reached, for example, by a raw reading with no camera name and no width.
  if (cell.empty()) {
    cell = "<span class=\"none\">" + html_escape(tr("report.no_facts", {}, lang)) + "</span>";
  }
  return cell;
}

}  // namespace sorvane::report
