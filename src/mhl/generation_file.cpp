/*
 * Reads a generation file once, giving the same bytes to the C4 hasher and the XML parser, and
 * holds back what goes wrong until an accessor is called. The constructor runs read(), which fills
 * the C4 ID, the head and the kept entries or records a failure. The accessors build on each
 * other: each_entry() calls generation(), which calls c4(), so a failure to read the bytes is
 * reported before a failure of format.
 */
#include "mhl/generation_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "mhl/c4_id.hpp"
#include "mhl/generation_reader.hpp"
#include "mhl/hasher.hpp"
#include "mhl/history.hpp"
#include "mhl/recorded_files.hpp"

namespace sorvane::mhl {
namespace {

constexpr std::size_t PIECE_SIZE = 256 * 1024;

// Closes its descriptor on every way out of read(), a throw included; a failed open leaves a
// negative fd, which is not closed.
class OpenFile {
 public:
  explicit OpenFile(const std::filesystem::path& file)
      : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void fail_outside(const std::filesystem::path& path) {
  throw GenerationFormatError("path leaves the project folder: " + path.string());
}

// Takes the reason from errno, so it must be called before another call can change it.
std::string io_failure(const char* what, const std::filesystem::path& file) {
  return std::string(what) + " " + file.string() + ": " + std::strerror(errno);
}

}  // namespace

GenerationFile::GenerationFile(std::filesystem::path file) : file_(std::move(file)) {
  try {
    read();
  } catch (...) {
    not_a_generation_ = std::current_exception();
  }
}

void GenerationFile::read() {
  const OpenFile file(file_);
  if (file.fd() < 0) {
    unreadable_ = io_failure("cannot open", file_);
    return;
  }
  entries_.emplace(std::filesystem::path());
  GenerationReader reader([&](const HashEntry& raw, bool percent_mark) {
    entries_->add(raw);
    percent_marks_.push_back(percent_mark);
  });

  // The bytes are read to the end even when the XML stops early: the C4 ID is of
  // the whole file, and a file that does not match its chain is that first.
  Hasher c4_of_bytes(HashFormat::c4);
  const std::unique_ptr<char[]> piece(new char[PIECE_SIZE]);
  std::exception_ptr parse_failure;
  for (;;) {
    const ssize_t got = ::read(file.fd(), piece.get(), PIECE_SIZE);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      unreadable_ = io_failure("cannot read", file_);
      return;
    }
    const auto size = static_cast<std::size_t>(got);
    c4_of_bytes.update(piece.get(), size);
    if (!parse_failure) {
      try {
        // The empty read at the end of the file is passed on as the last piece: a file of 10 bytes
        // gives a piece of 10, then one of 0, at which the parser refuses an unfinished document.
        reader.parse({piece.get(), size}, size == 0);
      } catch (...) {
        parse_failure = std::current_exception();
      }
    }
    if (size == 0) break;
  }
  c4_ = c4_id(c4_of_bytes.digest());
  // Thrown only now that c4_ is set, so that c4() still answers for a file whose XML is malformed.
  if (parse_failure) std::rethrow_exception(parse_failure);

  generation_ = reader.finish();
  for (const DirectoryEntry& directory : generation_.directories) {
    if (!is_safe_relative_path(directory.path)) fail_outside(directory.path);
  }
  // A path that leaves the folder refuses the whole generation, with the reason
  // of the first such entry.
  if (reader.has_unsafe_entry_path(generation_)) decode_entries([](const HashEntry&) {});
}

void GenerationFile::decode_entries(const std::function<void(const HashEntry&)>& each) const {
  HashEntry decoded;
  std::size_t index = 0;
  entries_->each_entry([&](const HashEntry& raw) {
    // Marks are matched to entries by position: read() stores one of each per entry, and index
    // starts at 0 again on each call.
    decoded.path = decoded_path(generation_, raw.path.native(), percent_marks_[index++]);
    if (!is_safe_relative_text(decoded.path.native())) fail_outside(decoded.path);
    decoded.size = raw.size;
    decoded.last_modification_date = raw.last_modification_date;
    decoded.hashes = raw.hashes;
    each(decoded);
  });
}

const std::string& GenerationFile::c4() const {
  if (!unreadable_.empty()) throw HistoryError(unreadable_);
  return c4_;
}

const Generation& GenerationFile::generation() const {
  c4();
  if (not_a_generation_) std::rethrow_exception(not_a_generation_);
  return generation_;
}

void GenerationFile::each_entry(const std::function<void(const HashEntry& entry)>& each) const {
  // Throws whenever entries_ was left unset or incomplete, so decode_entries() can use it
  // unchecked.
  generation();
  decode_entries(each);
}

}  // namespace sorvane::mhl
