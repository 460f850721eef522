#include "folders/file_in_hand.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "folders/in_hand_record.hpp"
#include "folders/safe_log_text.hpp"

namespace sorvane::detail {
namespace {

// A record names three paths; more than this is no record this job wrote.
constexpr std::size_t MAX_RECORD = 64 * 1024;

[[noreturn]] void throw_note_error(const char* what, const std::filesystem::path& file) {
  throw std::filesystem::filesystem_error(what, file,
                                          std::error_code(errno, std::generic_category()));
}

std::string read_all(int fd) {
  std::string bytes(MAX_RECORD, '\0');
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
  if (same_file(file_state_of(status), expected)) return file_state_of(status);
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return file_state_of(status);
}

// Whether the name still holds the copy that was made: the same inode, and the
// same size and modification time, which a file given a freed inode lacks.
bool holds(const InHandRecord::Made& made) {
  struct stat status {};
  if (::lstat(made.path.c_str(), &status) != 0) return false;
  const FileState now = file_state_of(status);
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
  const bool source_there = source_now && same_file(*source_now, record.source_state);
  const bool backup_made = record.backup && holds(*record.backup);
  const bool filed =
      backup_made ? !(source_there && same_state(*source_now, record.source_state)) : !source_there;
  if (filed) return {};
  std::vector<InHandRecord::Made> copies;
  if (holds(record.copy)) copies.push_back(record.copy);
  if (backup_made) copies.push_back(*record.backup);
  return copies;
}

// "_VIDEOS/a.mov": a copy's place in its project folder.
std::string in_project(const std::filesystem::path& path) {
  return safe_log_text((path.parent_path().filename() / path.filename()).native());
}

}  // namespace

FileInHand::FileInHand(const std::filesystem::path& system_dir)
    : file_(file_in(system_dir)),
      working_dir_(std::filesystem::current_path()),
      staging_(staging_file_in(system_dir)) {
  fd_.reset(::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd_) throw_note_error("cannot open the note of the file in hand", file_);
}

FileInHand::~FileInHand() {
  if (::ftruncate(fd_.get(), 0) != 0) {
    // Harmless: a note of a settled file names copies that are no longer taken back.
  }
}

std::optional<std::string> FileInHand::recover() {
  const std::optional<InHandRecord> record = decode_in_hand_record(read_all(fd_.get()));
  std::string removed;
  const auto add = [&](const std::filesystem::path& path) {
    removed += (removed.empty() ? "" : ",") + in_project(path);
  };
  if (record) {
    for (const InHandRecord::Made& copy : to_take_back(*record)) {
      if (remove_if_same_file(copy.path, copy.state)) add(copy.path);
    }
    if (::ftruncate(fd_.get(), 0) != 0) throw_note_error("cannot clear the note", file_);
  }
  // Temporaries and empty reservations: of the file in hand, of the next one
  // being copied, of the job-log copy or the history.
  for (const std::filesystem::path& path : staging_.take_back()) add(path);
  if (removed.empty()) return std::nullopt;
  if (!record) return "RECOVERED removed=" + removed;
  return "RECOVERED file=" + safe_log_text(record->source.filename().native()) + " project=" +
         safe_log_text(record->copy.path.parent_path().parent_path().filename().native()) +
         " removed=" + removed;
}

BeforePublish FileInHand::note_copy() {
  return [this](const Publishing& copy) {
    copy_ = copy;
    backup_.reset();
    source_state_ = copy.source_state;
    write();
  };
}

BeforePublish FileInHand::note_backup() {
  return [this](const Publishing& backup) {
    backup_ = backup;
    source_state_ = backup.source_state;
    write();
  };
}

// One write over the old record, without a flush (see the class comment); what
// is left of a longer old one after the checksum is ignored.
void FileInHand::write() {
  // Paths relative to the working folder (a relative runtime root) are noted
  // whole, for a next job that may start elsewhere.
  InHandRecord record{working_dir_ / copy_.source,
                      source_state_,
                      {working_dir_ / copy_.target, copy_.made},
                      std::nullopt};
  if (backup_) record.backup = InHandRecord::Made{working_dir_ / backup_->target, backup_->made};
  const std::string bytes = encode_in_hand_record(record);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw_note_error("cannot write the note of the file in hand", file_);
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace sorvane::detail
