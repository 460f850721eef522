#include "folders/file_in_hand.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "fileops/fuse_drive.hpp"
#include "folders/in_hand_record.hpp"
#include "folders/safe_log_text.hpp"

namespace sorvane::detail {
namespace {

// A record names three paths, each shorter than PATH_MAX: a place holds one of up
// to this many bytes. A note is a sparse file, and on file systems without holes
// (FAT, exFAT) no more than half a megabyte. An earlier job's note is a single
// record, in place 0.
constexpr std::size_t PLACE_SIZE = 16 * 1024;

[[noreturn]] void throw_note_error(const char* what, const std::filesystem::path& file) {
  throw std::filesystem::filesystem_error(what, file,
                                          std::error_code(errno, std::generic_category()));
}

std::string read_all(int fd) {
  std::string bytes(PLACE_SIZE * FileInHand::PLACES, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// The state of what path names now: the file itself, or the one a link leads to.
std::optional<FileState> state_at(const std::filesystem::path& path, const FileState& expected) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  if (same_file_at(path, file_state_of(status), expected)) return file_state_of(status);
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return file_state_of(status);
}

// Whether the name still holds the copy that was made: the same inode, and the
// same size and modification time, which a file given a freed inode lacks; or,
// on a file system that keeps no inode numbers, the same size and time.
bool holds(const InHandRecord::Made& made) {
  struct stat status {};
  if (::lstat(made.path.c_str(), &status) != 0) return false;
  const FileState now = file_state_of(status);
  if (!inode_numbers_kept(made.path)) return same_file_at(made.path, now, made.state);
  return same_file(now, made.state) && now.size == made.state.size &&
         now.modified.tv_sec == made.state.modified.tv_sec &&
         now.modified.tv_nsec == made.state.modified.tv_nsec;
}

// The copies to take back: none once the file is in the backup. Its backup copy
// is there when its name holds it, unless the ingest file is still there as it
// was copied (the job was killed before deleting it). Without a backup copy,
// the file was filed by a rename, or not at all if it is still in 00_INGEST.
std::vector<InHandRecord::Made> to_take_back(const InHandRecord& record) {
  const std::optional<FileState> source_now = state_at(record.source, record.source_state);
  const bool source_there =
      source_now && same_file_at(record.source, *source_now, record.source_state);
  const bool backup_made = record.backup && holds(*record.backup);
  const bool filed = backup_made ? !(source_there &&
                                     same_state_at(record.source, *source_now, record.source_state))
                                 : !source_there;
  if (filed) return {};
  std::vector<InHandRecord::Made> copies;
  for (const InHandRecord::Made& copy : record.copies) {
    if (holds(copy)) copies.push_back(copy);
  }
  if (backup_made) copies.push_back(*record.backup);
  return copies;
}

// "_VIDEOS/a.mov": a copy's place in its project folder.
std::string in_project(const std::filesystem::path& path) {
  return safe_log_text((path.parent_path().filename() / path.filename()).native());
}

void add_to_list(std::string& list, const std::filesystem::path& path) {
  list += (list.empty() ? "" : ",") + in_project(path);
}

// Takes back the copies of one record's file if it is still in 00_INGEST; the
// system-log line that says so, if anything was removed.
std::optional<std::string> take_back(const InHandRecord& record) {
  std::string removed;
  for (const InHandRecord::Made& copy : to_take_back(record)) {
    if (remove_if_same_file(copy.path, copy.state)) add_to_list(removed, copy.path);
  }
  if (removed.empty()) return std::nullopt;
  const std::filesystem::path& first_made =
      record.copies.empty() ? record.backup->path : record.copies.front().path;
  return "RECOVERED file=" + safe_log_text(record.source.filename().native()) +
         " project=" + safe_log_text(first_made.parent_path().parent_path().filename().native()) +
         " removed=" + removed;
}

}  // namespace

FileInHand::FileInHand(const std::filesystem::path& system_dir)
    : file_(file_in(system_dir)),
      working_dir_(std::filesystem::current_path()),
      staging_(staging_file_in(system_dir)) {
  fd_.reset(::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd_) throw_note_error("cannot open the note of the file in hand", file_);
  flush_each_record_ = held_by_driver(fd_.get());
}

FileInHand::~FileInHand() {
  if (!keep_ && ::ftruncate(fd_.get(), 0) != 0) {
    // Harmless: a note of a settled file names copies that are no longer taken back.
  }
}

std::vector<std::string> FileInHand::recover() {
  const std::string note = read_all(fd_.get());
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < note.size(); at += PLACE_SIZE) {
    if (const auto record = decode_in_hand_record(std::string_view(note).substr(at))) {
      if (auto line = take_back(*record)) lines.push_back(std::move(*line));
    }
  }
  if (!note.empty() && ::ftruncate(fd_.get(), 0) != 0) {
    throw_note_error("cannot clear the note", file_);
  }
  // Temporaries and empty reservations: of a file in hand, of the next one being
  // copied, of the job-log copy or the history. They go on the first line.
  std::string staged;
  for (const std::filesystem::path& path : staging_.take_back()) add_to_list(staged, path);
  if (staged.empty()) return lines;
  if (lines.empty()) {
    lines.push_back("RECOVERED removed=" + staged);
  } else {
    lines.front() += "," + staged;
  }
  return lines;
}

BeforePublish FileInHand::note_copy(std::size_t place, std::size_t destination) {
  return [this, place, destination](const Publishing& copy) {
    Place& noted = places_.at(place);
    // The first destination's copy is the first new file of a file taken in hand.
    if (destination == 0) {
      noted.copies.clear();
      noted.backup.reset();
    }
    noted.copies.resize(std::max(noted.copies.size(), destination + 1));
    noted.copies[destination] = copy;
    noted.source_state = copy.source_state;
    write(place);
  };
}

BeforePublish FileInHand::note_backup(std::size_t place) {
  return [this, place](const Publishing& backup) {
    Place& noted = places_.at(place);
    noted.backup = backup;
    noted.source_state = backup.source_state;
    write(place);
  };
}

// One write over the place's old record, without a flush (see the class
// comment); what is left of a longer old one after the checksum is ignored.
void FileInHand::write(std::size_t place) {
  const Place& noted = places_.at(place);
  // Paths relative to the working folder (a relative runtime root) are noted
  // whole, for a next job that may start elsewhere.
  InHandRecord record{
      working_dir_ / noted.copies.front().source, noted.source_state, {}, std::nullopt};
  for (const Publishing& copy : noted.copies) {
    record.copies.push_back({working_dir_ / copy.target, copy.made});
  }
  if (noted.backup) {
    record.backup = InHandRecord::Made{working_dir_ / noted.backup->target, noted.backup->made};
  }
  const std::string bytes = encode_in_hand_record(record);
  if (bytes.size() > PLACE_SIZE) {
    errno = ENAMETOOLONG;
    throw_note_error("cannot note the file in hand", file_);
  }
  const off_t start = static_cast<off_t>(place * PLACE_SIZE);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                               start + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw_note_error("cannot write the note of the file in hand", file_);
    done += static_cast<std::size_t>(n);
  }
  // On a FUSE drive the note is flushed: a pulled drive would lose it whole.
  if (flush_each_record_ && ::fsync(fd_.get()) != 0) {
    throw_note_error("cannot flush the note of the file in hand", file_);
  }
}

}  // namespace sorvane::detail
