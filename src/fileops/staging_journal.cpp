#include "fileops/staging_journal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <string>
#include <string_view>

#include "fileops/file_state.hpp"
#include "fileops/fuse_drive.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane {
namespace {

bool same_time_of(const FileState& a, const FileState& b) {
  return a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

constexpr std::string_view TEMPORARY = "temp ";
constexpr std::string_view RESERVATION = "reserved ";
constexpr std::string_view RESERVING = "reserving ";

// Null while no journal exists. The functions at the end of the file use the pointer after loading
// it, so a journal must outlive the threads that stage files.
std::atomic<StagingJournal*> current_journal{nullptr};

// "<length>:<bytes>": names are bytes and may hold a line feed.
void put_path(std::string& out, const std::filesystem::path& path) {
  // Made absolute because the run that takes the entry back may have another working directory.
  // The path /a/b is written as 4:/a/b.
  const std::filesystem::path whole = std::filesystem::absolute(path);
  out += std::to_string(whole.native().size());
  out += ':';
  out += whole.native();
}

void put_number(std::string& out, long long value) {
  out += ' ';
  out += std::to_string(value);
}

std::string read_all(int fd) {
  std::string bytes;
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    // pread keeps its own position, so reading does not depend on the offset that appending moves.
    const ssize_t n = ::pread(fd, buffer, sizeof(buffer), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

// Reads the entries in order; a torn last entry (a kill mid-append) ends it.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  bool take(std::string_view literal) {
    // A mismatch consumes nothing, which lets take_back() try one keyword and then the other.
    if (!rest_.starts_with(literal)) return false;
    rest_.remove_prefix(literal.size());
    return true;
  }

  bool path(std::filesystem::path& into) {
    std::size_t length = 0;
    // A length beyond the remaining bytes marks a torn entry: 9:/a/b promises nine bytes and has
    // four. Part of the input may be used up by then, so the caller has to stop at a false.
    if (!number(length) || !take(":") || length > rest_.size()) return false;
    into = std::string(rest_.substr(0, length));
    rest_.remove_prefix(length);
    return true;
  }

  template <typename Number>
  bool number(Number& into) {
    long long value = 0;
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    if (error != std::errc()) return false;
    rest_.remove_prefix(static_cast<std::size_t>(end - rest_.data()));
    // Device and inode numbers were cast to long long when written; the cast back restores even
    // values that became negative on the way.
    into = static_cast<Number>(value);
    return true;
  }

 private:
  std::string_view rest_;
};

// lstat keeps a link from counting as the file it points to; a missing path is simply false.
bool is_regular_file(const std::filesystem::path& path, struct stat& status) {
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

StagingJournal::StagingJournal(const std::filesystem::path& file) : file_(file) {
  fd_.reset(::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd_) detail::throw_errno(errno, "cannot open the staging journal", file);
  flush_each_entry_ = detail::held_by_driver(fd_.get());
  current_journal.store(this);
}

StagingJournal::~StagingJournal() {
  current_journal.store(nullptr);
  // A job ends with everything it made published or removed, unless a drive
  // went away under it: what it could not remove there stays noted for the
  // next job, which takes it back once the drive is there again.
  try {
    std::vector<std::filesystem::path> removed;
    const std::lock_guard lock(mutex_);
    if (take_back_noted(removed) == Reach::some_out_of_reach) return;
  } catch (...) {
    return;
  }
  if (::ftruncate(fd_.get(), 0) != 0) {
    // Harmless: what it names is published or gone, and is never taken for a temporary.
  }
}

std::vector<std::filesystem::path> StagingJournal::take_back() {
  const std::lock_guard lock(mutex_);
  std::vector<std::filesystem::path> removed;
  if (take_back_noted(removed) == Reach::some_out_of_reach) return removed;
  if (::ftruncate(fd_.get(), 0) != 0) detail::throw_errno(errno, "cannot clear", file_);
  return removed;
}

StagingJournal::Reach StagingJournal::take_back_noted(std::vector<std::filesystem::path>& removed) {
  const std::string bytes = read_all(fd_.get());
  Reader reader(bytes);
  Reach reach = Reach::all_reached;
  // A path whose status cannot be read for another reason than its absence
  // lies on a drive gone (ENOTCONN, EIO), and one whose folder is gone may lie
  // on a drive unmounted (its bare mount point): what it names may still be
  // there, once the drive is back.
  const auto note_reach = [&reach](const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) return;
    if (errno != ENOENT || ::stat(path.parent_path().c_str(), &status) != 0) {
      reach = Reach::some_out_of_reach;
    }
  };
  for (;;) {
    std::filesystem::path path;
    struct stat now {};
    if (reader.take(TEMPORARY)) {
      if (!reader.path(path) || !reader.take("\n")) break;
      if (is_regular_file(path, now) && ::unlink(path.c_str()) == 0) removed.push_back(path);
      note_reach(path);
    } else if (reader.take(RESERVING)) {
      time_t seconds = 0;
      if (!reader.path(path) || !reader.take(" ") || !reader.number(seconds) ||
          !reader.take("\n")) {
        break;
      }
      // A reservation whose identity was never noted: an empty file made at
      // that name since (a FAT-family drive stores times in two-second steps).
      if (is_regular_file(path, now) && now.st_size == 0 && now.st_mtim.tv_sec >= seconds - 2 &&
          ::unlink(path.c_str()) == 0) {
        removed.push_back(path);
      }
      note_reach(path);
    } else if (reader.take(RESERVATION)) {
      dev_t device = 0;
      ino_t inode = 0;
      time_t seconds = 0;
      long nanoseconds = 0;
      if (!reader.path(path) || !reader.take(" ") || !reader.number(device) || !reader.take(" ") ||
          !reader.number(inode) || !reader.take(" ") || !reader.number(seconds) ||
          !reader.take(" ") || !reader.number(nanoseconds) || !reader.take("\n")) {
        break;
      }
      // The very file made, still empty: once the finished file was renamed
      // onto it, the name holds another inode.
      // Where inode numbers are not kept (a share, a FUSE drive mounted again),
      // an empty file of that time at that name.
      note_reach(path);
      if (!is_regular_file(path, now) || now.st_size != 0) continue;
      const FileState made{device, inode, 0, {seconds, nanoseconds}, {}, 0};
      const FileState found = file_state_of(now);
      const bool same = detail::inode_numbers_kept(path)
                            ? same_file(found, made) && same_time_of(found, made)
                            : same_file_at(path, found, made);
      if (same && ::unlink(path.c_str()) == 0) {
        removed.push_back(path);
      }
    } else {
      break;
    }
  }
  return reach;
}

void StagingJournal::note_temporary(const std::filesystem::path& path) {
  std::string entry(TEMPORARY);
  put_path(entry, path);
  entry += '\n';
  append(entry);
}

void StagingJournal::note_reserving(const std::filesystem::path& path) {
  std::string entry(RESERVING);
  put_path(entry, path);
  put_number(entry, std::time(nullptr));
  entry += '\n';
  append(entry);
}

// made must be the status of the reservation just created. take_back() compares device, inode and
// modification time with it, so a status from any other moment might not match. An entry reads:
// reserved 4:/a/b 2049 77 1700000000 5.
void StagingJournal::note_reservation(const std::filesystem::path& path, const struct stat& made) {
  std::string entry(RESERVATION);
  put_path(entry, path);
  put_number(entry, static_cast<long long>(made.st_dev));
  put_number(entry, static_cast<long long>(made.st_ino));
  put_number(entry, made.st_mtim.tv_sec);
  put_number(entry, made.st_mtim.tv_nsec);
  entry += '\n';
  append(entry);
}

// One write per entry on an O_APPEND descriptor: entries of two threads never mix.
void StagingJournal::append(const std::string& entry) {
  const std::lock_guard lock(mutex_);
  const ssize_t written =
      detail::retry_on_eintr([&] { return ::write(fd_.get(), entry.data(), entry.size()); });
  if (written != static_cast<ssize_t>(entry.size())) {
    detail::throw_errno(written < 0 ? errno : EIO, "cannot note in the staging journal", file_);
  }
  // The entry must be on the drive before what it names is.
  if (flush_each_entry_ && ::fsync(fd_.get()) != 0) {
    detail::throw_errno(errno, "cannot flush the staging journal", file_);
  }
}

namespace detail {

void journal_temporary(const std::filesystem::path& path) {
  // Without a journal, staging goes on and nothing is noted.
  if (StagingJournal* journal = current_journal.load()) journal->note_temporary(path);
}

void journal_reserving(const std::filesystem::path& path) {
  if (StagingJournal* journal = current_journal.load()) journal->note_reserving(path);
}

void journal_reservation(const std::filesystem::path& path, const struct stat& made) {
  if (StagingJournal* journal = current_journal.load()) journal->note_reservation(path, made);
}

}  // namespace detail
}  // namespace sorvane
