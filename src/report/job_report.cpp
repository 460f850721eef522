#include "report/job_report.hpp"

#include "report/job_totals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

#include "core/error_catalog.hpp"
#include "core/messages.hpp"
#include "core/time_stamps.hpp"
#include "media_reader/media_reader_location.hpp"
#include "media_reader/media_reader_pool.hpp"
#include "media_reader/media_signature.hpp"
#include "report/category_chart.hpp"
#include "report/html_text.hpp"
#include "report/job_totals.hpp"
#include "report/media_cell.hpp"
#include "report/media_read_ahead.hpp"
#include "report/pdf_report.hpp"
#include "report/report_style.hpp"
#include "report/report_units.hpp"

namespace sorvane::report {

namespace {

namespace fs = std::filesystem;

// The page's texts, in one language.
class Texts {
 public:
  explicit Texts(std::string_view lang) : lang_(lang.empty() ? DEFAULT_LANGUAGE : lang) {}
  // Escapes after the values are filled in, so callers pass values as they are; escaping them
  // first would show the references as text.
  std::string operator()(std::string_view key, const NamedValues& values = {}) const {
    return html_escape(tr(std::string("report.") + std::string(key), values, lang_));
  }
  std::string_view lang() const { return lang_; }

 private:
  std::string lang_;
};

std::string html_name(const fs::path& name) { return html_escape(name.native()); }

// A digest that fits a line is kept on one; a longer one (a C4 ID, SHA-512) may
// wrap, and only between its groups of 16 characters.
std::string html_digest(const std::string& digest) {
  constexpr std::size_t GROUP = 16;
  if (digest.size() <= 2 * GROUP) return html_escape(digest);
  std::string html;
  for (std::size_t at = 0; at < digest.size(); at += GROUP) {
    if (at > 0) html += "<wbr>";
    html += html_escape(digest.substr(at, GROUP));
  }
  return html;
}

// "2024-05-01 14:03:22 (UTC-03:00)"
std::string when(std::time_t time) {
  std::string text = local_time(time);
  // Counts on local_time() putting the date in the first 10 characters and the time in 11 to 18;
  // what follows is cut off.
  text[10] = ' ';
  return text.substr(0, 19) + " (" + utc_offset_label(time) + ")";
}

void header(std::string& page, const JobFacts& job, const Texts& text) {
  page += "<header><h1>" + text("title") + "</h1>";
  page += "<p class=\"folder\">" + html_name(job.project_root.filename()) + "</p>";
  page += "<dl class=\"job\">";
  const auto item = [&](std::string_view key, const std::string& value) {
    page += "<dt>" + text(key) + "</dt><dd>" + value + "</dd>";
  };
  item("client", html_escape(job.client));
  item("project", html_escape(job.project));
  item("start", html_escape(when(job.start)));
  item("end", html_escape(when(job.end)));
  item("host", html_escape(job.host));
  item("version", html_escape(job.version));
  item("hash", job.hash_format.empty() ? text("unchecked") : html_escape(job.hash_format));
  if (!job.mirrors.empty()) {
    std::string folders;
    for (const fs::path& mirror : job.mirrors) {
      folders += (folders.empty() ? "" : "<br>") + html_name(mirror);
    }
    item("mirrors", folders);
  }
  page += "</dl></header>";
}

std::string exact_seconds(double seconds) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.6f", seconds);
  return text.data();
}

void totals(std::string& page, const JobFacts& job, const Texts& text) {
  const JobTotals figures = totals_of(job);
  const std::uint64_t bytes = figures.bytes;
  const double seconds = figures.seconds;
  // Each box keeps its figure unrounded in data-value, as --json gives it.
  const auto box = [&](std::string_view cls, const std::string& value, std::string_view key,
                       const std::string& exact) {
    page += "<div class=\"total " + std::string(cls) + "\" data-value=\"" + exact + "\"><b>" +
            value + "</b><span>" + text(key) + "</span></div>";
  };
  page += "<section class=\"totals\">";
  const std::uint64_t rate = bytes_per_second(bytes, seconds);
  box("filed", std::to_string(job.filed.size()), "filed", std::to_string(job.filed.size()));
  box(job.failed.empty() ? "failed" : "failed bad", std::to_string(job.failed.size()), "failed",
      std::to_string(job.failed.size()));
  box("bytes", format_size(bytes), "bytes", std::to_string(bytes));
  box("duration", format_elapsed(seconds), "duration", exact_seconds(seconds));
  box("throughput", format_size(rate) + "/s", "throughput", std::to_string(rate));
  page += "</section>";
  if (job.sender) {
    page += "<p class=\"sender-summary\">" +
            text("sender_summary", {{"matched", std::to_string(job.sender->matched)},
                                    {"files", std::to_string(job.sender->files)}}) +
            "</p>";
  }

  const std::vector<CategoryTotal>& rows = figures.categories;
  page += "<h2>" + text("categories") + "</h2><section class=\"categories\">";
  page += category_chart_svg(rows, tr("report.chart_name", {}, text.lang()));
  page += "<table><thead><tr><th>" + text("col_category") + "</th><th class=\"num\">" +
          text("col_count") + "</th><th class=\"num\">" + text("col_size") +
          "</th></tr></thead><tbody>";
  for (const CategoryTotal& total : rows) {
    page += "<tr><td>" + html_escape(total.category) + "</td><td class=\"num\">" +
            std::to_string(total.count) + "</td><td class=\"num\">" + format_size(total.bytes) +
            "</td></tr>";
  }
  page += "</tbody></table></section>";
}

void failures(std::string& page, const JobFacts& job, const Texts& text) {
  page += "<h2>" + text("failures") + "</h2><section class=\"failures\">";
  if (job.failed.empty()) {
    page += "<p class=\"none-failed\">" + text("no_failures") + "</p></section>";
    return;
  }
  page += "<table><thead><tr><th>" + text("col_name") + "</th><th>" + text("col_err") +
          "</th><th>" + text("col_meaning") + "</th></tr></thead><tbody>";
  for (const FailedFile& failed : job.failed) {
    page += "<tr class=\"failure\"><td data-label=\"" + text("col_name") + "\" class=\"name\">" +
            html_name(failed.name) + "</td><td data-label=\"" + text("col_err") +
            "\" class=\"err\"><code>" + html_escape(failed.err) + "</code></td><td data-label=\"" +
            text("col_meaning") + "\" class=\"meaning\">" +
            html_escape(get_failure_advice(failed.err, text.lang())) + "</td></tr>";
  }
  page += "</tbody></table></section>";
}

// A filed file on its way to its row: its reading, when it is a media file, is
// being made by the pool.
struct PendingRow {
  FiledFile file;
  bool read = false;                          // its reading comes from the pool
  bool read_ahead = false;                    // its reading was made while the job filed
  std::optional<media::MediaReading> passed;  // a file the pool is not asked about
};

// The rows of the files table, one file at a time into rows; returns how many
// media files went without a thumbnail past the cap. The media files are read a
// few at once, ahead of the row being written, and their rows come in the
// batch's order.
using RowSink = std::function<void(const FiledFile& file, const media::MediaReading* reading)>;

std::size_t file_rows(const JobFacts& job, const ReportOptions& options, const RowSink& sink) {
  std::size_t media_files = 0;
  std::size_t past_cap = 0;
  std::size_t done = 0;
  const auto stopped = [&options] { return options.stopped && options.stopped(); };
  MediaReadAhead* ahead_read = job.read_ahead;
  if (ahead_read != nullptr) {
    ahead_read->finish(stopped());
    if (!ahead_read->reads_as(options)) ahead_read = nullptr;
  }
  // One warning for the job, whichever reader found the program missing.
  bool told_cannot_start = false;
  const auto cannot_start = [&](const std::string& reason) {
    if (told_cannot_start) return;
    told_cannot_start = true;
    if (options.media_reader_failed) options.media_reader_failed(reason);
  };
  if (ahead_read != nullptr) {
    if (const std::optional<std::string> reason = ahead_read->cannot_start()) cannot_start(*reason);
  }
  // Started on the first media file not read ahead: a report without any starts
  // no process.
  media_reader::MediaReaderPool readers(
      options.media_reader.empty() ? media_reader::find_media_reader() : options.media_reader,
      cannot_start, options.readers);
  // Two files a reader wait ahead of the row written: each reader has its next
  // file while the page takes the last.
  const std::size_t ahead = 2 * std::max<std::size_t>(1, options.readers);
  std::deque<PendingRow> pending;
  const auto write_oldest = [&] {
    const PendingRow& oldest = pending.front();
    std::optional<media::MediaReading> reading = oldest.passed;
    if (oldest.read) reading = readers.take();
    // A file read ahead is listed as not read once a stop is requested.
    if ((oldest.read || oldest.read_ahead) && stopped()) reading.reset();
    sink(oldest.file, reading ? &*reading : nullptr);
    pending.pop_front();
    if (options.progress) options.progress(++done, job.filed.size());
  };
  std::size_t index = 0;
  job.filed.each([&](const FiledFile& file) {
    PendingRow next{file, false, false, std::nullopt};
    if (const std::optional<media::MediaKind> kind = media_kind_of(file.category);
        kind && !stopped()) {
      media::ReadOptions read = options.media;
      read.thumbnail = media_files < options.thumbnail_cap;
      if (!read.thumbnail) ++past_cap;
      ++media_files;
      const fs::path copy = job.project_root / file.category / file.copy;
      std::optional<MediaReadAhead::Reading> made;
      if (ahead_read != nullptr) made = ahead_read->reading_of(index);
      if (made) {
        next.passed = std::move(made->reading);
        next.read_ahead = made->by_reader;
      } else if (std::optional<std::string> why = media_reader::not_worth_reading(copy, *kind)) {
        // Told here from its first bytes, a file no reader would read costs no
        // hand-over to a reader's thread.
        next.passed.emplace().problem = std::move(*why);
      } else {
        readers.give(copy, *kind, read);
        next.read = true;
      }
    }
    ++index;
    pending.push_back(std::move(next));
    if (pending.size() > ahead) write_oldest();
  });
  while (!pending.empty()) write_oldest();
  return past_cap;
}

// A file's cell of the sender's-list column, which only a batch with a list has.
std::string sender_cell(const JobFacts& job, const FiledFile& file, const Texts& text) {
  if (!job.sender) return {};
  const std::string labelled = "<td data-label=\"" + text("col_sender") + "\" ";
  switch (file.sender) {
    case SenderMark::matched:
      return labelled + "class=\"sender matched\">" + text("sender_matched") + "</td>";
    case SenderMark::unlisted:
      return labelled + "class=\"sender unlisted\">" + text("sender_unlisted") + "</td>";
    case SenderMark::none:
      break;
  }
  return labelled + "class=\"sender\"><span class=\"none\">\u2014</span></td>";
}

// One file's row of the page.
std::string html_row(const JobFacts& job, const FiledFile& file, const media::MediaReading* reading,
                     const Texts& text) {
  std::string thumbnail;
  std::string facts = "<span class=\"none\">\u2014</span>";
  if (reading != nullptr) {
    facts = media_facts_html(*reading, text.lang());
    if (!reading->thumbnail_jpeg.empty()) {
      thumbnail = "<img alt=\"\" src=\"" + data_uri("image/jpeg", reading->thumbnail_jpeg) + "\">";
    }
  }
  // Each value carries its column's name, which a phone shows beside it.
  const auto label = [&](std::string_view key) { return "<td data-label=\"" + text(key) + "\" "; };
  return "<tr class=\"file\"><td class=\"thumb\">" + thumbnail + "</td>" + label("col_name") +
         "class=\"name\">" + html_name(file.name) + "</td>" + label("col_category") +
         "class=\"category\">" + html_escape(file.category) + "</td>" + label("col_size") +
         "class=\"num size\" data-value=\"" + std::to_string(file.size) + "\">" +
         format_size(file.size) + "</td>" + label("col_digest") + "class=\"digest\">" +
         html_digest(file.digest) + "</td>" + sender_cell(job, file, text) + label("col_facts") +
         "class=\"facts\">" + facts + "</td></tr>";
}

// How many media files go without a thumbnail past the cap.
std::size_t media_past_cap(const JobFacts& job, std::size_t cap) {
  std::size_t media_files = 0;
  job.filed.each([&](const FiledFile& file) {
    if (media_kind_of(file.category)) ++media_files;
  });
  return media_files > cap ? media_files - cap : 0;
}

// The files section up to its rows: the note on the thumbnail cap, the table's head.
void files_head(std::string& page, const JobFacts& job, std::size_t past_cap,
                const ReportOptions& options, const Texts& text) {
  page += "<h2>" + text("files") + "</h2><section class=\"files\">";
  if (past_cap > 0) {
    page += "<p class=\"note cap\">" +
            text("thumbnail_cap", {{"cap", std::to_string(options.thumbnail_cap)},
                                   {"count", std::to_string(past_cap)}}) +
            "</p>";
  }
  page += "<table class=\"files\"><thead><tr><th></th><th>" + text("col_name") + "</th><th>" +
          text("col_category") + "</th><th class=\"num\">" + text("col_size") + "</th><th>" +
          text("col_digest") + "</th>" +
          (job.sender ? "<th>" + text("col_sender") + "</th>" : std::string()) + "<th>" +
          text("col_facts") + "</th></tr></thead><tbody>";
}

// The page up to the files section.
std::string page_head(const JobFacts& job, const Texts& text) {
  std::string page = "<!DOCTYPE html>\n<html lang=\"" + text("html_lang") +
                     "\"><head><meta charset=\"utf-8\">"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                     "<title>" +
                     text("title") + " \u2014 " + html_name(job.project_root.filename()) +
                     "</title><style>" + std::string(REPORT_STYLE) + "</style></head><body>";
  header(page, job, text);
  totals(page, job, text);
  failures(page, job, text);
  return page;
}

std::string page_tail(const JobFacts& job, const Texts& text) {
  return "</tbody></table></section><footer>" + text("footer", {{"version", job.version}}) +
         "</footer></body></html>\n";
}

[[noreturn]] void write_failed(const fs::path& path, int error) {
  throw std::system_error(error, std::generic_category(),
                          "cannot write the job report " + path.string());
}

// The rows of a large batch wait in an unnamed file beside the report, not in
// memory: the cap note before them is known only once every file is read.
std::FILE* open_rows_file(const fs::path& report) {
  // A bare file name has no parent path; its folder is the current one.
  const fs::path folder = report.has_parent_path() ? report.parent_path() : fs::path(".");
  // O_TMPFILE makes a file without a name, which the system frees once it is closed, even if the
  // process dies. Not every file system supports it, hence the fallback to tmpfile().
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return std::tmpfile();
  std::FILE* file = ::fdopen(fd, "w+b");
  // When fdopen() fails the descriptor still belongs to this function; after success, fclose()
  // closes both.
  if (file == nullptr) ::close(fd);
  return file;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The page: its head, the rows waiting in rows, its tail.
void write_page(const fs::path& path, const JobFacts& job, const Texts& text, std::FILE* rows,
                std::size_t past_cap, const ReportOptions& options) {
  std::string page = page_head(job, text);
  if (std::fflush(rows) != 0 || std::ferror(rows) != 0 || std::fseek(rows, 0, SEEK_SET) != 0) {
    write_failed(path, errno != 0 ? errno : EIO);
  }
  files_head(page, job, past_cap, options, text);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) write_failed(path, errno != 0 ? errno : EIO);
  out.write(page.data(), static_cast<std::streamsize>(page.size()));
  std::array<char, 1 << 16> buffer{};
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), rows)) {
    out.write(buffer.data(), static_cast<std::streamsize>(got));
  }
  const bool rows_read = std::ferror(rows) == 0;
  const std::string tail = page_tail(job, text);
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  out.close();
  if (!out || !rows_read) {
    const int error = errno != 0 ? errno : EIO;
    std::error_code ignored;
    fs::remove(path, ignored);
    write_failed(path, error);
  }
}

}  // namespace

void FiledFiles::push_back(const FiledFile& file) {
  ++count_;
  file_.put_text(file.name.native());
  file_.put_text(file.copy.native());
  file_.put_text(file.category);
  file_.put_number(file.size);
  file_.put_text(file.digest);
  file_.put_number(static_cast<std::uint8_t>(file.sender));
}

void FiledFiles::each(const std::function<void(const FiledFile& file)>& each) const {
  SpoolFile::Reader reader = file_.read();
  FiledFile file;
  std::string text;
  while (reader.more()) {
    reader.get_text(text);
    file.name = text;
    reader.get_text(text);
    file.copy = text;
    reader.get_text(file.category);
    file.size = reader.get_number<std::uint64_t>();
    reader.get_text(file.digest);
    file.sender = static_cast<SenderMark>(reader.get_number<std::uint8_t>());
    each(file);
  }
}

std::string report_file_name(const std::string& stamp, const std::string& exec_id,
                             std::string_view extension) {
  return "REPORT_" + stamp + "_" + exec_id + std::string(extension);
}

void write_job_report(const ReportFiles& files, const JobFacts& job, const ReportOptions& options) {
  const Texts text(options.lang);
  std::optional<PdfReport> pdf;
  if (files.pdf) {
    pdf.emplace(*files.pdf, job, text.lang(), media_past_cap(job, options.thumbnail_cap),
                options.thumbnail_cap);
  }
  std::unique_ptr<std::FILE, FileCloser> rows;
  if (files.html) {
    rows.reset(open_rows_file(*files.html));
    if (!rows) write_failed(*files.html, errno != 0 ? errno : EIO);
  }
  const std::size_t past_cap =
      file_rows(job, options, [&](const FiledFile& file, const media::MediaReading* reading) {
        if (rows) {
          const std::string row = html_row(job, file, reading, text);
          std::fwrite(row.data(), 1, row.size(), rows.get());
        }
        if (pdf) pdf->row(file, reading);
      });
  if (pdf) pdf->finish();
  if (files.html) write_page(*files.html, job, text, rows.get(), past_cap, options);
}

}  // namespace sorvane::report
