/*
 * Writes an InHandRecord as checksummed text and reads it back. The put_ functions append fields
 * to one string, and Reader takes the same fields off the front of its view in the same order, so
 * a field added, dropped or moved on one side needs the same change on the other. A failure in
 * Reader sticks, which lets decode_in_hand_record() read straight through and judge the whole
 * record once, at the checksum. The checksum covers the header and the entries, line feeds
 * included.
 */
#include "folders/in_hand_record.hpp"

#include <xxhash.h>

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace sorvane::detail {
namespace {

constexpr std::string_view HEADER = "sorvane in hand 1\n";
constexpr std::string_view SUM = "sum ";

std::string sum_of(std::string_view bytes) {
  // Sixteen hex digits and the terminating zero. Padding with zeros gives each sum the same
  // length, so the decoder can compare it as a plain literal.
  char text[17];
  std::snprintf(text, sizeof(text), "%016llx",
                static_cast<unsigned long long>(XXH64(bytes.data(), bytes.size(), 0)));
  return text;
}

void put_number(std::string& out, long long value) {
  out += ' ';
  out += std::to_string(value);
}

void put_path(std::string& out, std::string_view tag, const std::filesystem::path& path) {
  out += tag;
  out += ' ';
  // The length counts bytes: tag "source" and path "/a/b" give "source 4:/a/b".
  out += std::to_string(path.native().size());
  out += ':';
  out += path.native();
}

void put_identity(std::string& out, const FileState& state) {
  put_number(out, static_cast<long long>(state.device));
  put_number(out, static_cast<long long>(state.inode));
}

void put_size_and_time(std::string& out, const FileState& state) {
  put_number(out, state.size);
  put_number(out, state.modified.tv_sec);
  put_number(out, state.modified.tv_nsec);
}

void put_made(std::string& out, std::string_view tag, const InHandRecord::Made& made) {
  put_path(out, tag, made.path);
  put_identity(out, made.state);
  put_size_and_time(out, made.state);
  out += '\n';
}

// Reads the encoded fields in order; any mismatch leaves it failed.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  bool ok() const { return ok_; }
  std::size_t left() const { return rest_.size(); }

  bool take(std::string_view literal) {
    // After a failure nothing more is consumed and each later take() fails too, so callers need
    // not check between fields.
    if (!ok_ || !rest_.starts_with(literal)) return ok_ = false;
    rest_.remove_prefix(literal.size());
    return true;
  }
  // False once reading has failed, which ends the loop over the copies at the first broken copy
  // line.
  bool next_is(std::string_view literal) const { return ok_ && rest_.starts_with(literal); }

  template <typename Number>
  Number number() {
    take(" ");
    long long value = 0;
    // from_chars() skips no leading space, so the separator is taken first. It does read a minus
    // sign, so an inode too large for long long, written as a negative number, comes back whole
    // through the cast.
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    if (!ok_ || error != std::errc()) {
      ok_ = false;
      return {};
    }
    rest_.remove_prefix(static_cast<std::size_t>(end - rest_.data()));
    return static_cast<Number>(value);
  }

  std::filesystem::path path(std::string_view tag) {
    take(tag);
    const auto length = number<std::size_t>();
    // The length is held against what is left after the colon. A negative one has become a huge
    // size_t by then and fails here, before substr() or remove_prefix() use it.
    if (!take(":") || length > rest_.size()) {
      ok_ = false;
      return {};
    }
    std::filesystem::path path(std::string(rest_.substr(0, length)));
    rest_.remove_prefix(length);
    return path;
  }

  FileState identity() {
    FileState state;
    state.device = number<dev_t>();
    state.inode = number<ino_t>();
    return state;
  }

  void size_and_time(FileState& state) {
    state.size = number<off_t>();
    state.modified.tv_sec = number<time_t>();
    state.modified.tv_nsec = number<long>();
  }

  InHandRecord::Made made(std::string_view tag) {
    InHandRecord::Made made;
    made.path = path(tag);
    made.state = identity();
    size_and_time(made.state);
    take("\n");
    return made;
  }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

}  // namespace

std::string encode_in_hand_record(const InHandRecord& record) {
  std::string out(HEADER);
  put_path(out, "source", record.source);
  put_identity(out, record.source_state);
  put_size_and_time(out, record.source_state);
  put_number(out, record.source_state.changed.tv_sec);
  put_number(out, record.source_state.changed.tv_nsec);
  out += '\n';
  for (const InHandRecord::Made& copy : record.copies) put_made(out, "copy", copy);
  if (record.backup) put_made(out, "backup", *record.backup);
  // Taken before the "sum " tag is added: the decoder sums exactly the bytes ahead of that tag.
  const std::string sum = sum_of(out);
  out += SUM;
  out += sum;
  out += '\n';
  return out;
}

std::optional<InHandRecord> decode_in_hand_record(std::string_view bytes) {
  Reader reader(bytes);
  InHandRecord record;
  reader.take(HEADER);
  record.source = reader.path("source");
  record.source_state = reader.identity();
  reader.size_and_time(record.source_state);
  record.source_state.changed.tv_sec = reader.number<time_t>();
  record.source_state.changed.tv_nsec = reader.number<long>();
  reader.take("\n");
  while (reader.next_is("copy")) record.copies.push_back(reader.made("copy"));
  if (reader.next_is("backup")) record.backup = reader.made("backup");
  // How many bytes the entries took up. If one of them failed, the first take() below fails as
  // well, and the half-filled record is dropped.
  const std::size_t summed = bytes.size() - reader.left();
  if (!reader.take(SUM) || !reader.take(sum_of(bytes.substr(0, summed))) || !reader.take("\n")) {
    return std::nullopt;
  }
  return record;
}

}  // namespace sorvane::detail
