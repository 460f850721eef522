#include "report/pdf_report.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/error_catalog.hpp"
#include "core/messages.hpp"
#include "core/time_stamps.hpp"
#include "report/category_chart.hpp"
#include "report/job_report.hpp"
#include "report/job_totals.hpp"
#include "report/media_cell.hpp"
#include "report/report_units.hpp"

namespace sorvane::report {

namespace {

namespace fs = std::filesystem;

// A4 portrait in points.
constexpr double PAGE_WIDTH = 595.28;
constexpr double PAGE_HEIGHT = 841.89;
constexpr double MARGIN = 40;
constexpr double CONTENT = PAGE_WIDTH - 2 * MARGIN;
constexpr double THUMB_WIDTH = 64;  // the 160-pixel thumbnail at 180 dpi
constexpr double TEXT_LEFT = MARGIN + THUMB_WIDTH + 10;
constexpr double TEXT_WIDTH = PAGE_WIDTH - MARGIN - TEXT_LEFT;
constexpr std::size_t DIGEST_GROUP = 16;

struct Rgb {
  double r, g, b;
};
constexpr Rgb INK{0.11, 0.14, 0.15};
constexpr Rgb SOFT{0.37, 0.42, 0.45};
constexpr Rgb LINE{0.85, 0.87, 0.89};
constexpr Rgb BAD{0.70, 0.15, 0.12};

Rgb parse_colour(std::string_view hex) {
  const auto part = [&](std::size_t at) {
    return std::stoi(std::string(hex.substr(at, 2)), nullptr, 16) / 255.0;
  };
  return {part(1), part(3), part(5)};
}

// A picture's size from a JPEG's frame header (the thumbnails this program encodes).
bool jpeg_size(std::string_view jpeg, int& width, int& height) {
  std::size_t at = 2;
  while (at + 9 < jpeg.size()) {
    if (static_cast<unsigned char>(jpeg[at]) != 0xFF) return false;
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    const std::size_t length =
        (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
    if (marker >= 0xC0 && marker <= 0xC3) {
      height = (static_cast<unsigned char>(jpeg[at + 5]) << 8) |
               static_cast<unsigned char>(jpeg[at + 6]);
      width = (static_cast<unsigned char>(jpeg[at + 7]) << 8) |
              static_cast<unsigned char>(jpeg[at + 8]);
      return width > 0 && height > 0;
    }
    at += 2 + length;
  }
  return false;
}

std::string when(std::time_t time) {
  std::string text = local_time(time);
  text[10] = ' ';
  return text.substr(0, 19) + " (" + utc_offset_label(time) + ")";
}

// The digest in lines of whole groups that fit the width.
std::vector<std::string> digest_lines(const std::string& digest, std::size_t per_line) {
  per_line = std::max(DIGEST_GROUP, per_line / DIGEST_GROUP * DIGEST_GROUP);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < digest.size(); at += per_line)
    lines.push_back(digest.substr(at, per_line));
  return lines;
}

// Whether cairo's own text draws value as pango would: valid UTF-8 of Latin
// letters, digits and signs alone (nothing below a space, no combining mark, no
// script that needs shaping), which a font's character map draws one glyph a
// character.
bool plain_text(std::string_view value) {
  for (std::size_t at = 0; at < value.size();) {
    const auto lead = static_cast<unsigned char>(value[at]);
    if (lead < 0x80) {
      if (lead < 0x20 || lead == 0x7F) return false;
      ++at;
      continue;
    }
    // Two bytes reach U+07FF; up to U+02FF (before the combining marks) alone passes.
    if (lead < 0xC2 || lead > 0xCB || at + 1 >= value.size()) return false;
    if ((static_cast<unsigned char>(value[at + 1]) & 0xC0) != 0x80) return false;
    at += 2;
  }
  return true;
}

// A row's font as cairo's own text draws it: one scaled font, set up once.
struct PlainFont {
  cairo_scaled_font_t* font = nullptr;
  double ascent = 0;
  double line = 0;  // a line's height, as pango gives it: ascent and descent

  PlainFont(cairo_t* cr, const char* family, cairo_font_weight_t weight, double size) {
    cairo_save(cr);
    cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, weight);
    cairo_set_font_size(cr, size);
    font = cairo_scaled_font_reference(cairo_get_scaled_font(cr));
    cairo_restore(cr);
    cairo_font_extents_t extents{};
    cairo_scaled_font_extents(font, &extents);
    ascent = extents.ascent;
    line = extents.ascent + extents.descent;
  }
  ~PlainFont() { cairo_scaled_font_destroy(font); }
  PlainFont(const PlainFont&) = delete;
  PlainFont& operator=(const PlainFont&) = delete;

  // The glyphs of value from the line's start, as cairo places them.
  struct Glyphs {
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    double width = 0;

    Glyphs() = default;
    Glyphs(Glyphs&& other) noexcept
        : glyphs(std::exchange(other.glyphs, nullptr)), count(other.count), width(other.width) {}
    Glyphs& operator=(Glyphs&&) = delete;
    Glyphs(const Glyphs&) = delete;
    ~Glyphs() { cairo_glyph_free(glyphs); }
  };
  Glyphs glyphs(const std::string& value) const {
    Glyphs made;
    if (cairo_scaled_font_text_to_glyphs(font, 0, 0, value.data(), static_cast<int>(value.size()),
                                         &made.glyphs, &made.count, nullptr, nullptr,
                                         nullptr) != CAIRO_STATUS_SUCCESS) {
      made.glyphs = nullptr;
      made.count = 0;
      made.width = -1;
      return made;
    }
    cairo_text_extents_t extents{};
    cairo_scaled_font_glyph_extents(font, made.glyphs, made.count, &extents);
    made.width = extents.x_advance;
    return made;
  }
};

}  // namespace

struct PdfReport::Drawing {
  fs::path path;
  std::string lang;
  std::string version;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  PangoLayout* layout = nullptr;
  // A file's row: its name, its facts, its digest, each a layout of its own whose
  // font and width are set once for every row.
  PangoLayout* name_layout = nullptr;
  PangoLayout* facts_layout = nullptr;
  PangoLayout* digest_layout = nullptr;
  // The same three fonts for cairo's own text, which draws a short line of plain
  // text at a fraction of a layout's cost; set up with the layouts.
  std::optional<PlainFont> name_font;
  std::optional<PlainFont> facts_font;
  std::optional<PlainFont> digest_font;
  bool sender_column = false;
  double y = MARGIN;

  // A cell of a row: drawn by cairo when plain and on one line, else by its layout
  // (which then holds the text).
  struct Cell {
    const std::string* value;
    PangoLayout* layout;
    const PlainFont* font;
    PlainFont::Glyphs glyphs;  // none: the layout draws it
    double height;
  };
  Cell measure(const std::string& value, PangoLayout* row, const PlainFont& font) {
    if (plain_text(value)) {
      PlainFont::Glyphs glyphs = font.glyphs(value);
      if (glyphs.width >= 0 && glyphs.width <= TEXT_WIDTH) {
        return {&value, row, &font, std::move(glyphs), font.line};
      }
    }
    return {&value, row, &font, {}, text_height(row, value)};
  }
  void show(Cell& cell, double at, Rgb c) {
    if (cell.glyphs.glyphs == nullptr) {
      show(cell.layout, at, c);
      return;
    }
    colour(c);
    cairo_set_scaled_font(cr, cell.font->font);
    // Placed at the line's start, the glyphs move to where the cell is.
    for (int i = 0; i < cell.glyphs.count; ++i) {
      cell.glyphs.glyphs[i].x += TEXT_LEFT;
      cell.glyphs.glyphs[i].y += at + cell.font->ascent;
    }
    cairo_show_glyphs(cr, cell.glyphs.glyphs, cell.glyphs.count);
  }

  PangoLayout* row_layout(const char* font) {
    PangoLayout* made = pango_layout_copy(layout);
    PangoFontDescription* description = pango_font_description_from_string(font);
    pango_layout_set_font_description(made, description);
    pango_font_description_free(description);
    pango_layout_set_width(made, static_cast<int>(TEXT_WIDTH * PANGO_SCALE));
    pango_layout_set_wrap(made, PANGO_WRAP_WORD_CHAR);
    return made;
  }
  static double text_height(PangoLayout* row, const std::string& value) {
    pango_layout_set_text(row, value.data(), static_cast<int>(value.size()));
    int w = 0;
    int h = 0;
    pango_layout_get_size(row, &w, &h);
    return static_cast<double>(h) / PANGO_SCALE;
  }
  void show(PangoLayout* row, double at, Rgb c) {
    colour(c);
    cairo_move_to(cr, TEXT_LEFT, at);
    pango_cairo_show_layout(cr, row);
  }
  int page = 1;

  // The mark of a file held to its batch's hash list, as the page's column
  // shows it; empty for a file no list names.
  std::string sender_mark(SenderMark mark) const {
    switch (mark) {
      case SenderMark::matched:
        return text("col_sender") + ": " + text("sender_matched");
      case SenderMark::unlisted:
        return text("col_sender") + ": " + text("sender_unlisted");
      case SenderMark::none:
        break;
    }
    return {};
  }

  std::string text(std::string_view key, const NamedValues& values = {}) const {
    return tr("report." + std::string(key), values, lang);
  }

  void colour(Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

  // Sets the layout to text in font, wrapped at width; returns its height.
  double set(const std::string& value, const char* font, double width) {
    PangoFontDescription* description = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, value.data(), static_cast<int>(value.size()));
    int w = 0;
    int h = 0;
    pango_layout_get_size(layout, &w, &h);
    return static_cast<double>(h) / PANGO_SCALE;
  }
  double draw(double x, double at, const std::string& value, const char* font, double width,
              Rgb c = INK) {
    const double height = set(value, font, width);
    colour(c);
    cairo_move_to(cr, x, at);
    pango_cairo_show_layout(cr, layout);
    return height;
  }
  // A new page when height does not fit below y.
  void room(double height) {
    if (y + height <= PAGE_HEIGHT - MARGIN) return;
    stroke_row_rules();
    footer();
    cairo_show_page(cr);
    ++page;
    y = MARGIN;
  }
  void footer() {
    draw(MARGIN, PAGE_HEIGHT - MARGIN + 12, std::to_string(page), "DejaVu Sans 7", CONTENT, SOFT);
  }
  // The rules under a page's rows, stroked as one path when the page ends: one
  // drawing operation a page instead of one a row.
  std::vector<double> row_rules;
  void stroke_row_rules() {
    if (row_rules.empty()) return;
    colour(LINE);
    cairo_set_line_width(cr, 0.5);
    for (const double at : row_rules) {
      cairo_move_to(cr, MARGIN, at);
      cairo_line_to(cr, PAGE_WIDTH - MARGIN, at);
    }
    cairo_stroke(cr);
    row_rules.clear();
  }
  void rule() {
    colour(LINE);
    cairo_set_line_width(cr, 0.5);
    cairo_move_to(cr, MARGIN, y);
    cairo_line_to(cr, PAGE_WIDTH - MARGIN, y);
    cairo_stroke(cr);
  }
  void heading(const std::string& value) {
    room(40);
    y += 14;
    y += draw(MARGIN, y, value, "DejaVu Sans Bold 12", CONTENT) + 2;
    rule();
    y += 6;
  }

  void thumbnail(const std::string& jpeg, double at) {
    int width = 0;
    int height = 0;
    if (!jpeg_size(jpeg, width, height)) return;
    // A blank picture of the thumbnail's size that carries the JPEG itself: the PDF
    // embeds the JPEG's bytes as they are, nothing is decoded.
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    auto* bytes = new std::string(jpeg);
    cairo_surface_set_mime_data(
        picture, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(bytes->data()),
        bytes->size(), [](void* held) { delete static_cast<std::string*>(held); }, bytes);
    cairo_save(cr);
    const double scale = THUMB_WIDTH / width;
    cairo_translate(cr, MARGIN, at);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture);
  }
};

PdfReport::PdfReport(const fs::path& path, const JobFacts& job, std::string_view lang,
                     std::size_t past_cap, std::size_t thumbnail_cap)
    : drawing_(std::make_unique<Drawing>()) {
  Drawing& d = *drawing_;
  d.path = path;
  d.version = job.version;
  d.lang = lang.empty() ? std::string(DEFAULT_LANGUAGE) : std::string(lang);
  d.surface = cairo_pdf_surface_create(path.c_str(), PAGE_WIDTH, PAGE_HEIGHT);
  if (cairo_surface_status(d.surface) != CAIRO_STATUS_SUCCESS) {
    const int error = errno != 0 ? errno : EIO;
    cairo_surface_destroy(d.surface);
    d.surface = nullptr;
    throw std::system_error(error, std::generic_category(),
                            "cannot write the job report " + path.string());
  }
  cairo_pdf_surface_set_metadata(
      d.surface, CAIRO_PDF_METADATA_TITLE,
      (d.text("title") + " \u2014 " + job.project_root.filename().string()).c_str());
  cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_CREATOR,
                                 ("Sorvane " + job.version).c_str());
  d.cr = cairo_create(d.surface);
  d.layout = pango_cairo_create_layout(d.cr);
  // A point of the page is a point of the font: text at its size on paper.
  pango_cairo_context_set_resolution(pango_layout_get_context(d.layout), 72);
  pango_layout_context_changed(d.layout);
  d.name_layout = d.row_layout("DejaVu Sans Bold 9");
  d.facts_layout = d.row_layout("DejaVu Sans 8");
  d.digest_layout = d.row_layout("DejaVu Sans Mono 7");
  d.name_font.emplace(d.cr, "DejaVu Sans", CAIRO_FONT_WEIGHT_BOLD, 9);
  d.facts_font.emplace(d.cr, "DejaVu Sans", CAIRO_FONT_WEIGHT_NORMAL, 8);
  d.digest_font.emplace(d.cr, "DejaVu Sans Mono", CAIRO_FONT_WEIGHT_NORMAL, 7);
  d.sender_column = job.sender.has_value();

  d.y += d.draw(MARGIN, d.y, d.text("title"), "DejaVu Sans Bold 18", CONTENT) + 2;
  d.y +=
      d.draw(MARGIN, d.y, job.project_root.filename().string(), "DejaVu Sans Mono 9", CONTENT) + 8;
  const auto item = [&](std::string_view key, const std::string& value) {
    d.draw(MARGIN, d.y, d.text(key), "DejaVu Sans 9", 110, SOFT);
    d.y += d.draw(MARGIN + 115, d.y, value, "DejaVu Sans 9", CONTENT - 115) + 1;
  };
  item("client", job.client);
  item("project", job.project);
  item("start", when(job.start));
  item("end", when(job.end));
  item("host", job.host);
  item("version", job.version);
  item("hash", job.hash_format.empty() ? d.text("unchecked") : job.hash_format);
  if (!job.mirrors.empty()) {
    std::string folders;
    for (const fs::path& mirror : job.mirrors) {
      folders += (folders.empty() ? "" : "\n") + mirror.string();
    }
    item("mirrors", folders);
  }

  const JobTotals figures = totals_of(job);
  const std::uint64_t bytes = figures.bytes;
  const double seconds = figures.seconds;
  const std::pair<std::string, std::string> boxes[] = {
      {std::to_string(job.filed.size()), d.text("filed")},
      {std::to_string(job.failed.size()), d.text("failed")},
      {format_size(bytes), d.text("bytes")},
      {format_elapsed(seconds), d.text("duration")},
      {format_size(bytes_per_second(bytes, seconds)) + "/s", d.text("throughput")},
  };
  d.y += 12;
  const double box_width = CONTENT / 5;
  double x = MARGIN;
  for (const auto& [value, label] : boxes) {
    d.colour(LINE);
    cairo_rectangle(d.cr, x + 1, d.y, box_width - 6, 38);
    cairo_stroke(d.cr);
    const bool bad = &value == &boxes[1].first && !job.failed.empty();
    d.draw(x + 7, d.y + 4, value, "DejaVu Sans Bold 11", box_width - 14, bad ? BAD : INK);
    d.draw(x + 7, d.y + 22, label, "DejaVu Sans 8", box_width - 14, SOFT);
    x += box_width;
  }
  d.y += 44;

  d.heading(d.text("categories"));
  std::uint64_t largest = 1;
  for (const CategoryTotal& total : figures.categories) largest = std::max(largest, total.bytes);
  for (const CategoryTotal& total : figures.categories) {
    d.room(16);
    d.draw(MARGIN, d.y, total.category, "DejaVu Sans 9", 90);
    const Rgb c = parse_colour(category_colour(total.category));
    d.colour(c);
    const double bar = std::max(2.0, static_cast<double>(total.bytes) / largest * 200);
    cairo_rectangle(d.cr, MARGIN + 95, d.y + 2, bar, 9);
    cairo_fill(d.cr);
    d.draw(MARGIN + 305, d.y, std::to_string(total.count) + " \u00b7 " + format_size(total.bytes),
           "DejaVu Sans 9", CONTENT - 305);
    d.y += 15;
  }

  d.heading(d.text("failures"));
  if (job.failed.empty()) {
    d.y +=
        d.draw(MARGIN, d.y, d.text("no_failures"), "DejaVu Sans 9", CONTENT, {0.12, 0.48, 0.2}) + 4;
  }
  for (const FailedFile& failed : job.failed) {
    const std::string meaning = get_failure_advice(failed.err, d.lang);
    const double height = d.set(meaning, "DejaVu Sans 8", CONTENT - 250) + 6;
    d.room(height);
    d.draw(MARGIN, d.y, failed.name.string(), "DejaVu Sans Bold 9", 140);
    d.draw(MARGIN + 145, d.y, failed.err, "DejaVu Sans Mono 8", 100, BAD);
    d.draw(MARGIN + 250, d.y, meaning, "DejaVu Sans 8", CONTENT - 250);
    d.y += height;
  }

  d.heading(d.text("files"));
  if (past_cap > 0) {
    d.y += d.draw(MARGIN, d.y,
                  d.text("thumbnail_cap", {{"cap", std::to_string(thumbnail_cap)},
                                           {"count", std::to_string(past_cap)}}),
                  "DejaVu Sans 8", CONTENT, SOFT) +
           6;
  }
}

PdfReport::~PdfReport() {
  for (PangoLayout* layout :
       {drawing_->layout, drawing_->name_layout, drawing_->facts_layout, drawing_->digest_layout}) {
    if (layout != nullptr) g_object_unref(layout);
  }
  if (drawing_->cr != nullptr) cairo_destroy(drawing_->cr);
  if (drawing_->surface != nullptr) cairo_surface_destroy(drawing_->surface);
}

void PdfReport::row(const FiledFile& file, const media::MediaReading* reading) {
  Drawing& d = *drawing_;
  std::string facts = file.category + " \u00b7 " + format_size(file.size);
  if (reading != nullptr) {
    for (const MediaFact& fact : media_facts(*reading, d.lang)) facts += " \u00b7 " + fact.shown;
  }
  if (d.sender_column) {
    if (const std::string mark = d.sender_mark(file.sender); !mark.empty()) {
      facts += " \u00b7 " + mark;
    }
  }
  const bool has_thumbnail = reading != nullptr && !reading->thumbnail_jpeg.empty();
  int thumb_w = 0;
  int thumb_h = 0;
  const double thumb_height = has_thumbnail && jpeg_size(reading->thumbnail_jpeg, thumb_w, thumb_h)
                                  ? THUMB_WIDTH * thumb_h / thumb_w
                                  : 0;
  // Measured first, so that a row never splits across pages.
  const std::string name = file.name.string();
  Drawing::Cell name_cell = d.measure(name, d.name_layout, *d.name_font);
  Drawing::Cell facts_cell = d.measure(facts, d.facts_layout, *d.facts_font);
  // DejaVu Sans Mono 7: 4.2 points a character. Each line of whole groups fits.
  const std::vector<std::string> digest =
      digest_lines(file.digest, static_cast<std::size_t>(TEXT_WIDTH / 4.22));
  std::vector<Drawing::Cell> digest_cells;
  double digest_height = 0;
  for (const std::string& line : digest) {
    digest_cells.push_back(d.measure(line, d.digest_layout, *d.digest_font));
    digest_height += digest_cells.back().height;
  }
  const double height =
      std::max(thumb_height, name_cell.height + facts_cell.height + digest_height + 2) + 8;
  d.room(height);
  if (has_thumbnail) d.thumbnail(reading->thumbnail_jpeg, d.y + 2);
  double at = d.y + 2;
  d.show(name_cell, at, INK);
  at += name_cell.height;
  d.show(facts_cell, at, SOFT);
  at += facts_cell.height;
  for (Drawing::Cell& line : digest_cells) {
    // A digest line of any other text has its layout set to it just before.
    if (line.glyphs.glyphs == nullptr) d.text_height(line.layout, *line.value);
    d.show(line, at, INK);
    at += line.height;
  }
  d.y += height;
  d.row_rules.push_back(d.y);
  d.y += 2;
}

void PdfReport::finish() {
  Drawing& d = *drawing_;
  d.stroke_row_rules();
  d.room(20);
  d.y += 10;
  d.draw(MARGIN, d.y, d.text("footer", {{"version", d.version}}), "DejaVu Sans 7", CONTENT, SOFT);
  d.footer();
  for (PangoLayout** layout : {&d.layout, &d.name_layout, &d.facts_layout, &d.digest_layout}) {
    g_object_unref(*layout);
    *layout = nullptr;
  }
  d.name_font.reset();
  d.facts_font.reset();
  d.digest_font.reset();
  cairo_destroy(d.cr);
  d.cr = nullptr;
  cairo_surface_finish(d.surface);
  const cairo_status_t status = cairo_surface_status(d.surface);
  cairo_surface_destroy(d.surface);
  d.surface = nullptr;
  if (status != CAIRO_STATUS_SUCCESS) {
    std::error_code ignored;
    fs::remove(d.path, ignored);
    throw std::system_error(
        EIO, std::generic_category(),
        "cannot write the job report " + d.path.string() + ": " + cairo_status_to_string(status));
  }
}

}  // namespace sorvane::report

// fontconfig and pango load the system's font configuration once and keep it for
// the life of the process; under the leak checker of a sanitised build that is
// no leak of ours. pango loads it on a thread of its own and waits for it with
// glib's locks, which the thread checker cannot see: the accesses it reports
// between the two are inside those libraries. The sanitizers look these names up
// as they are, hence the reserved spelling.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_options();
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango\nleak:libharfbuzz.so\n";
}
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libfontconfig.so\nrace:libfontconfig.so\nrace:libglib-2.0.so\n"
         "race:libpango-1.0.so\nrace:libpangoft2-1.0.so\nrace:libpangocairo-1.0.so\n"
         "race:libharfbuzz.so\nrace:libcairo.so\nmutex:libpangoft2-1.0.so\n"
         "mutex:libpango-1.0.so\nmutex:libglib-2.0.so\nmutex:libfontconfig.so\n"
         "deadlock:libpangoft2-1.0.so\ndeadlock:libfontconfig.so\n";
}
// NOLINTEND(bugprone-reserved-identifier)
