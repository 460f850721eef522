#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "fileops/content_check.hpp"
#include "fileops/file_state.hpp"

// Crash-safe, no-clobber file operations. A file never appears under its final
// name before it is complete (times and permission bits set), and an existing
// name is never overwritten, even when it appears between the check and the
// write: the kernel refuses the name and the caller's next candidate is tried.
// All failures throw std::filesystem::filesystem_error carrying the path(s) and
// the errno value as a generic error code (or FilingError::source_changed); a
// stop request throws std::errc::operation_canceled. Either way nothing is left
// behind but what the function says. Only the move across file systems flushes
// its copy to disk; the other copies leave that to the kernel's write-back.
//
// A copy given a ContentCheck is a checked copy: the source's bytes are fed to
// the check as they are read for the copy (through this process, not an
// in-kernel copy), the unpublished copy is read back and fed again, and the
// copy is published only when both digests are equal; otherwise nothing is left
// and FilingError::checksum_mismatch is thrown. Where the file system can share
// extents between the source and the copy (the same file system, one that
// clones), the checked copy is a clone instead, hashed from one read of the
// source and not read back: it holds the source's own blocks
// (CopiedFile::shared_extents). Without a check the fastest way the file system
// offers is taken.
namespace sorvane {

// The names to try for a new file, in order: attempt 0 is the first choice, and
// each name found taken asks for the next attempt. The sequence must not end.
using NameCandidates = std::function<std::filesystem::path(std::size_t attempt)>;

// Told how many bytes of the current file have been copied so far, after every
// chunk of a copy (a few times a second on a slow disk) and once at its end.
using CopyProgress = std::function<void(std::uint64_t bytes_copied)>;

// A new file about to be given a name in a target folder: the path it gets if
// that name is free, which file it is (device and inode, which the name keeps)
// and the file it was made from, as it was when opened.
struct Publishing {
  std::filesystem::path target;
  FileState made;
  std::filesystem::path source;
  FileState source_state;
};

// Told before each attempt to name a new file (for a link made by a move across
// file systems: right after it is made). A caller notes there what a process
// killed from then on would leave behind, so that the next run can take it back.
using BeforePublish = std::function<void(const Publishing&)>;

// What a copy made: its path and state, and the state of the source file when
// it was opened for the copy (the file whose bytes the copy holds).
struct CopiedFile {
  std::filesystem::path path;
  FileState copy;
  FileState source;
  std::string digest;  // a checked copy's digest (raw bytes); empty when unchecked
  // The copy is a clone sharing the source's extents (blocks), not a second set
  // of them: a checked one was hashed from one read of the source.
  bool shared_extents = false;
};

// The file a move expects under its source name: the state a copy saw when it
// opened the source (following a link), and the descriptor that copy read it
// through, when it is still open (-1 otherwise): the check after the move then
// reads the file through it instead of opening it again. The move does not take
// the descriptor over, but may leave a read lease on it: close it right after.
//
// digest, when given, is what a checked read of the file gave (a category
// copy's digest): a checked move across file systems then reads the file again
// from its drive, past the page cache, and deletes it only when that read
// gives the same digest; otherwise FilingError::source_read_differs, and the
// file stays where it was.
struct ExpectedSource {
  ExpectedSource(const FileState& state, int opened = -1, std::string digest = {})
      : state(state), opened(opened), digest(std::move(digest)) {}
  FileState state;
  int opened;
  std::string digest;
};

// An extended attribute (or ACL) that a move across file systems could not
// give the moved file, and the errno value the target gave.
struct MetadataNotKept {
  std::string attribute;
  int error;
};

// Where a move put the file, and what of it the target did not keep.
struct MovedFile {
  std::filesystem::path path;
  std::vector<MetadataNotKept> not_kept;
  // The digest of a checked copy across file systems; empty after a rename (the
  // same file, its bytes untouched) or without a check.
  std::string digest;
};

// Copies source (following a link) into dir under the first free candidate name
// and says what it made. The copy keeps the access and modification times
// (nanoseconds), the permission bits and the user.* extended attributes the
// target accepts; set-id bits are dropped, as the copy belongs to whoever runs it.
// A file with holes keeps them. A stop request is honoured inside a long copy. A
// source written to, truncated or otherwise changed while it is read gives no
// copy (device_or_resource_busy), nor does one that another process has open
// for writing (FilingError::source_changed). A failed or cancelled copy leaves
// nothing.
// The copy is not flushed to disk: the caller keeps the source.
CopiedFile copy_to_free_name(const std::filesystem::path& source, const std::filesystem::path& dir,
                             const NameCandidates& names, std::stop_token stop = {},
                             const CopyProgress& progress = {},
                             const BeforePublish& before_publish = {},
                             ContentCheck* check = nullptr);

// Moves source into dir under the first free candidate name; a link is moved as
// the link itself. Within one file system this is a rename. Across file systems
// the file is copied (times, permission bits, extended attributes and ACLs, and
// owner and set-id bits where allowed), flushed with its folder, and only then
// is the source deleted; a link is recreated with the same target. Attributes
// the target refuses are listed in the result. A source changed while it is read
// gives no copy, and one changed after that is not deleted (both
// device_or_resource_busy); neither is a source that cannot be deleted: in
// those cases the copy is removed again and the source stays where it was.
// progress is told of a copy across file systems only; a rename has no bytes to
// report, and before_publish of a copy across file systems only.
//
// With expected_source, the move is of that file only (the state a copy saw
// when it opened the source, following a link): if the name holds another file
// or a changed one, nothing moves and FilingError::source_changed is thrown, and
// so it is if the file moved by the rename turns out to be another one, or the
// same one with another size or modification time, or one that a process still
// has open for writing. What the rename moved is then put back into the
// source's folder, under its name or, when that was taken meanwhile, the first
// free candidate.
//
// With a check, a copy across file systems is a checked copy: a mismatch leaves
// the source where it was.
MovedFile move_to_free_name(const std::filesystem::path& source, const std::filesystem::path& dir,
                            const NameCandidates& names, std::stop_token stop = {},
                            const CopyProgress& progress = {},
                            const std::optional<ExpectedSource>& expected_source = std::nullopt,
                            const BeforePublish& before_publish = {},
                            ContentCheck* check = nullptr);

// Flushes everything written to the file system that holds path (syncfs): one
// flush for a whole batch of copies instead of one per file. Throws naming path
// when it cannot be opened or the file system reports a write-back error.
void flush_file_system(const std::filesystem::path& path);

// Removes path if it still leads to the file made (same device and inode), never
// to another one put there since. Returns whether it removed it.
bool remove_if_same_file(const std::filesystem::path& path, const FileState& made);

// Gives the finished file at from, a temporary in to's file system, the name to
// unless to exists (then false, and from stays). The strongest way the file
// system offers is taken, found out by trying: an atomic no-replace rename, a
// hard link, or else an exclusive reservation of the name noted in the staging
// journal (see fileops/staging_journal.hpp). No way ever replaces a file;
// a name the target refuses throws FilingError::name_refused.
bool publish_no_clobber(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies source over target (replacing it), keeping times, permission bits and
// user.* extended attributes, and says what it made.
// The new content replaces the old in one rename: a failure leaves target as it
// was. Not flushed to disk (the source stays), except as a checked copy: its
// digest is then a promise about the disk, so the copy is flushed before it is
// published.
CopiedFile copy_file_replacing(const std::filesystem::path& source,
                               const std::filesystem::path& target, ContentCheck* check = nullptr);

}  // namespace sorvane
