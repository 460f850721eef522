/*
 * Runs copies and moves of real files on Linux and checks the name, content, times, mode bits and
 * errors that come out, plus what is left in the folders. Most tests hang on a parameterised
 * fixture: a Variant is turned into FileOpsOptions, the copy and move helpers hand these to the
 * detail functions, and the result is judged through link_status, read_file and entries. Races are
 * staged through the before_claim hook or a second thread that watches the target folder for the
 * first entry. Tests that change the working folder, the user, the mounts or the size limit do so
 * in a child process, whose status carries an errno value or a small code of the test's own.
 */
#include "fileops/file_ops.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "fileops/file_ops_options.hpp"
#include "fileops/prepared_copy.hpp"
#include "folders/file_name.hpp"
#include "support/fast_temp_dir.hpp"
#include "support/file_contents.hpp"
#include "support/forked_child.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using detail::FileOpsOptions;
using detail::StagingMode;
using testing_support::error_number_of;
using testing_support::FastTempDir;
using testing_support::read_file;
using testing_support::run_in_child;
using testing_support::TempDir;
using testing_support::write_file;

// A file of size bytes whose content differs from block to block.
void write_big_file(const fs::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  std::string block(std::size_t{1} << 20, '\0');
  // For a size of 40 MiB + 123 bytes the loop runs 41 times, with n from 0 to 40. The last write
  // is cut to 123 bytes by the min, while written still grows by a full block, which only ends the
  // loop.
  for (std::size_t written = 0, n = 0; written < size; written += block.size(), ++n) {
    // The letter depends on the block number, so neighbouring blocks differ and a copy can't match
    // by repeating one; blocks 0 and 26 are both 'a'.
    std::fill(block.begin(), block.end(), static_cast<char>('a' + n % 26));
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
  }
}

// Uses lstat, so a symbolic link is described itself and not its target. On failure the test is
// marked as failed but goes on with a zeroed struct. The word struct is needed because a function
// named stat exists too.
struct stat link_status(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) ADD_FAILURE() << "lstat " << path;
  return status;
}

// Call this after the last write to the file, since a later write would move the modification
// time. ASSERT_EQ returns from this helper only, so the calling test carries on after a failure.
void set_times(const fs::path& path, timespec atime, timespec mtime) {
  const timespec times[2] = {atime, mtime};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The two times differ, and their nanoseconds use all nine digits, so swapped or rounded times
// show up: cut to microseconds, 123'456'789 would become 123'456'000.
constexpr timespec kAtime{1'600'000'000, 123'456'789};
constexpr timespec kMtime{1'500'000'000, 987'654'321};

void expect_times(const struct stat& status, timespec atime, timespec mtime) {
  EXPECT_EQ(status.st_atim.tv_sec, atime.tv_sec);
  EXPECT_EQ(status.st_atim.tv_nsec, atime.tv_nsec);
  EXPECT_EQ(status.st_mtim.tv_sec, mtime.tv_sec);
  EXPECT_EQ(status.st_mtim.tv_nsec, mtime.tv_nsec);
}

// Every entry of dir, hidden ones included, sorted.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  // The iterator leaves out "." and "..", so an empty folder gives an empty list. Its order is
  // unspecified, hence the sort before lists are compared.
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Turns a thrown std::system_error, which includes fs::filesystem_error, into its code. If op
// doesn't throw, the result is an empty code that equals none of the std::errc values, so a
// missing failure fails the comparison. Other exceptions pass through.
template <typename Op>
std::error_code error_of(Op op) {
  try {
    op();
  } catch (const std::system_error& e) {
    return e.code();
  }
  return {};
}

// One set of options that a whole suite is run with. The label becomes part of the test name, so
// it must be unique within a suite and hold only letters, digits and underscores.
struct Variant {
  const char* label;
  StagingMode staging;
  bool rename_noreplace;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Variant. Without it a failure would print the raw bytes of the struct.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.label; }

// Every behaviour holds on each path a file system may force: an unnamed
// O_TMPFILE, a hidden temporary name, and link+unlink where RENAME_NOREPLACE
// is rejected.
class FileOps : public ::testing::TestWithParam<Variant> {
 protected:
  // Members are built before the constructor body runs, so temp_ already exists here although it
  // is declared last.
  FileOps() {
    fs::create_directory(source_dir());
    fs::create_directory(target_dir());
  }

  // Gives a fresh object on each call, so a test can add a before_claim hook to its own copy
  // without touching other calls.
  FileOpsOptions options() const {
    FileOpsOptions options;
    options.staging = GetParam().staging;
    options.rename_noreplace = GetParam().rename_noreplace;
    return options;
  }
  // Candidate names come from the last part of the source path, so the expected result for
  // "A001.MOV" is that name first, then "A001__DUP1.MOV" and so on. Only the path of the result is
  // passed on.
  fs::path copy(const fs::path& source, std::stop_token stop = {}) const {
    return detail::copy_to_free_name(source, target_dir(), dup_names(source.filename()), stop,
                                     options())
        .path;
  }
  // Takes the folder as an argument, unlike copy, and passes an empty stop token, so these moves
  // can't be cancelled.
  fs::path move(const fs::path& source, const fs::path& dir) const {
    return detail::move_to_free_name(source, dir, dup_names(source.filename()), {}, options()).path;
  }
  fs::path source_dir() const { return temp_ / "in"; }
  fs::path target_dir() const { return temp_ / "out"; }

  TempDir temp_;
};

// Each FileOps test runs three times, under names such as
// Paths/FileOps.CancelledCopyLeavesNothing/named_link.
INSTANTIATE_TEST_SUITE_P(Paths, FileOps,
                         ::testing::Values(Variant{"unnamed", StagingMode::unnamed_first, true},
                                           Variant{"named", StagingMode::named_only, true},
                                           Variant{"named_link", StagingMode::named_only, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(FileOps, CopyKeepsContentTimesAndPermissionBits) {
  const fs::path source = source_dir() / "A001.MOV";
  write_file(source, "frames");
  // 0640 is not what a new file gets under the common umask 022, which would be 0644, so the mode
  // must have come from the source.
  ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
  set_times(source, kAtime, kMtime);

  const fs::path copied = copy(source);

  const struct stat status = link_status(copied);  // before reading moves the access time
  EXPECT_EQ(copied, target_dir() / "A001.MOV");
  EXPECT_EQ(read_file(copied), "frames");
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  expect_times(status, kAtime, kMtime);
  // Comparing the whole listing also proves that no hidden temporary name stayed behind.
  EXPECT_EQ(entries(target_dir()), std::vector<std::string>{"A001.MOV"});
  EXPECT_EQ(read_file(source), "frames");
}

// The two steps of a copy may run on two threads, the name taken only by the
// second; a prepared copy never published leaves nothing in the folder.
TEST_P(FileOps, PreparedCopyGetsItsNameOnlyWhenPublishedAndLeavesNothingWhenDropped) {
  const fs::path kept = source_dir() / "kept.mov";
  const fs::path dropped = source_dir() / "dropped.mov";
  write_file(kept, "kept bytes");
  write_file(dropped, "dropped bytes");
  set_times(kept, kAtime, kMtime);

  // The optional lets the prepared copy be made inside the thread and outlive it; PreparedCopy is
  // then moved out for publishing.
  std::optional<PreparedCopy> prepared;
  // The thread is joined at once, so the two steps run on different threads but never at the same
  // time.
  std::thread([&] { prepared = detail::prepare_copy(kept, target_dir(), {}, options()); }).join();
  { PreparedCopy never_published = detail::prepare_copy(dropped, target_dir(), {}, options()); }
  // By now the second copy has been destroyed at the end of its block. A copy held in an unnamed
  // file has no entry at all, so the loop may have nothing to check; with a named one the hidden
  // prefix must show.
  for (const std::string& name : entries(target_dir())) {
    EXPECT_TRUE(name.starts_with(".sorvane-tmp-")) << name << " has a name before it is published";
  }

  // The plain name is taken between the two steps. Publishing therefore has to look for a free
  // name itself and end at "kept__DUP1.mov", not rely on what was free during preparation.
  write_file(target_dir() / "kept.mov", "taken meanwhile");
  const CopiedFile copied =
      detail::publish_copy(std::move(*prepared), dup_names(kept.filename()), options());
  EXPECT_EQ(copied.path, target_dir() / "kept__DUP1.mov");
  expect_times(link_status(copied.path), kAtime, kMtime);
  EXPECT_EQ(read_file(copied.path), "kept bytes");
  EXPECT_EQ(entries(target_dir()), (std::vector<std::string>{"kept.mov", "kept__DUP1.mov"}));
}

TEST_P(FileOps, CopyDropsSetIdBitsButKeepsPermissionBits) {
  const fs::path source = source_dir() / "tool";
  write_file(source, "x");
  // 06755 is 04000 (set-user-ID) plus 02000 (set-group-ID) plus 0755. The check masks with 07777,
  // so either special bit would show if it survived.
  ASSERT_EQ(::chmod(source.c_str(), 06755), 0);

  EXPECT_EQ(link_status(copy(source)).st_mode & 07777, 0755u);
}

// A copy is made with its source's permission bits, whatever the umask or the
// target folder's default ACL would give a new file.
TEST_P(FileOps, CopyKeepsPermissionBitsAgainstUmaskAndDefaultAcl) {
  struct Case {
    const char* label;
    mode_t umask;
    const char* default_acl;  // for the target folder, or none
  };
  // Both cases would cut a file created with 0664 down to 0600: the umask by 0664 & ~077, the
  // default ACL by granting nothing to group and others. The umask 022 of the second case plays no
  // part in the target folder, as a default ACL takes its place.
  for (const Case& c : {Case{"umask 077", 077, nullptr},
                        Case{"default ACL owner only", 022, "u::rwx,g::---,o::---"}}) {
    const fs::path source = source_dir() / (std::string(c.label) + ".mov");
    write_file(source, "x");
    ASSERT_EQ(::chmod(source.c_str(), 0664), 0);
    if (c.default_acl != nullptr) {
      // Needs the setfacl tool and a file system with ACL support; otherwise the assertion below
      // ends the test. The single quotes keep a path with spaces in one piece.
      const std::string command =
          std::string("setfacl -d -m ") + c.default_acl + " '" + target_dir().string() + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // The umask belongs to the whole process, so it is put back right after the copy, before
    // anything else creates files.
    const mode_t old_umask = ::umask(c.umask);
    const fs::path copied = copy(source);
    ::umask(old_umask);

    EXPECT_EQ(link_status(copied).st_mode & 07777, 0664u) << c.label;
    if (c.default_acl != nullptr) {
      // Removes the default ACL again so that it can't influence a case added after this one.
      ASSERT_EQ(std::system(("setfacl -k '" + target_dir().string() + "'").c_str()), 0);
    }
  }
}

// A long copy tells its progress more than once, in growing amounts that end at
// the file's size.
TEST_P(FileOps, CopyReportsGrowingByteCountsUpToTheSize) {
  const fs::path source = source_dir() / "long.mov";
  // The odd 123 bytes keep the size from being a whole number of MiB, so the last report has to
  // count a short tail too.
  const std::size_t size = (std::size_t{40} << 20) + 123;
  write_big_file(source, size);
  std::vector<std::uint64_t> reports;
  detail::copy_to_free_name(source, target_dir(), dup_names(source.filename()), {}, options(),
                            [&](std::uint64_t bytes) { reports.push_back(bytes); });
  // An assertion and not an expectation, because back() on an empty vector is undefined. The sort
  // check accepts equal neighbours.
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(reports.back(), size);
}

TEST_P(FileOps, CopyTakesTheNextFreeDuplicateName) {
  // The names probe where the suffix goes: a leading dot starts no extension, a trailing dot is
  // kept after the suffix, and only the last of several dots counts. The byte E9 alone is not
  // valid UTF-8, so names must be handled as plain bytes.
  for (const std::string name :
       {"A001.MOV", ".hidden", "..a", "a.", "x. ", "clip.final.mov", "caf\xE9.jpg"}) {
    SCOPED_TRACE(name);
    const fs::path source = source_dir() / name;
    // Each file contains its own name, so a copy that landed under another file's name would be
    // noticed.
    write_file(source, name);
    const fs::path first = copy(source);
    const fs::path second = copy(source);
    const fs::path third = copy(source);
    const FileName parts = split_file_name(name);
    EXPECT_EQ(first, target_dir() / name);
    EXPECT_EQ(second, target_dir() / dup_name(parts, 1));
    EXPECT_EQ(third, target_dir() / dup_name(parts, 2));
    EXPECT_EQ(read_file(third), name);
  }
  EXPECT_TRUE(fs::exists(target_dir() / ".hidden__DUP1"));
  EXPECT_TRUE(fs::exists(target_dir() / "a__DUP1."));
  EXPECT_TRUE(fs::exists(target_dir() / "clip.final__DUP2.mov"));
  // Seven names with three copies each make 21 entries, so no copy replaced another and no
  // temporary file remains.
  EXPECT_EQ(entries(target_dir()).size(), 21u);
}

TEST_P(FileOps, NamesThatAppearJustBeforeTheyAreClaimedAreNeverOverwritten) {
  const fs::path source = source_dir() / "clip.mov";
  write_file(source, "new");
  // A dangling link already holds the first name; the second appears while
  // the copy is being made, after any look at the folder could have been taken.
  fs::create_symlink("nowhere", target_dir() / "clip.mov");
  FileOpsOptions racing = options();
  // The hook gets the bare candidate name without its folder, just before that name is claimed.
  // Trace: "clip.mov" is held by the link, "clip__DUP1.mov" is created here at the last moment, so
  // the copy must end at "clip__DUP2.mov".
  racing.before_claim = [&](const fs::path& candidate) {
    if (candidate == "clip__DUP1.mov") write_file(target_dir() / candidate, "raced");
  };

  const fs::path copied =
      detail::copy_to_free_name(source, target_dir(), dup_names(source.filename()), {}, racing)
          .path;

  EXPECT_EQ(copied, target_dir() / "clip__DUP2.mov");
  EXPECT_EQ(read_file(copied), "new");
  EXPECT_EQ(read_file(target_dir() / "clip__DUP1.mov"), "raced");
  EXPECT_TRUE(fs::is_symlink(target_dir() / "clip.mov"));
  // Three entries are the link, the raced file and the copy. A fourth named "nowhere" would mean
  // that the copy had been written through the dangling link.
  EXPECT_EQ(entries(target_dir()).size(), 3u);
}

TEST_P(FileOps, CopyOfALinkReceivesTheLinkedContent) {
  write_file(temp_ / "real.wav", "audio");
  // The copy is named after the link, "take.wav", and not after the file it leads to.
  fs::create_symlink(temp_ / "real.wav", source_dir() / "take.wav");

  const fs::path copied = copy(source_dir() / "take.wav");

  EXPECT_EQ(copied, target_dir() / "take.wav");
  EXPECT_FALSE(fs::is_symlink(copied));
  EXPECT_EQ(read_file(copied), "audio");
}

TEST_P(FileOps, CancelledCopyLeavesNothing) {
  const fs::path source = source_dir() / "A001.MOV";
  write_file(source, "frames");
  std::stop_source stop;
  // The stop is requested before the copy starts, so this covers the early exit; FileOpsCancel
  // covers a stop in the middle of the data.
  stop.request_stop();

  EXPECT_EQ(error_of([&] { copy(source, stop.get_token()); }), std::errc::operation_canceled);
  EXPECT_TRUE(entries(target_dir()).empty());
  EXPECT_EQ(read_file(source), "frames");
}

// An empty folder path is the working folder; the child changes it for itself.
TEST_P(FileOps, EmptyFolderPathMeansTheWorkingFolder) {
  write_file(source_dir() / "A001.MOV", "frames");
  // The working folder belongs to the whole process, hence the child. Its status tells which step
  // went wrong: 203 for chdir, 1 for the copy, 2 for the move.
  const int status = run_in_child([&] {
    if (::chdir(target_dir().c_str()) != 0) return 203;
    // The returned path must be the bare name. Path comparison is textual, so "./A001.MOV" would
    // count as different.
    if (detail::copy_to_free_name(source_dir() / "A001.MOV", "", dup_names("A001.MOV"), {},
                                  options())
            .path != "A001.MOV")
      return 1;
    if (detail::move_to_free_name(source_dir() / "A001.MOV", "", dup_names("A001.MOV"), {},
                                  options())
            .path != "A001__DUP1.MOV")
      return 2;
    return 0;
  });

  EXPECT_EQ(status, 0);
  EXPECT_EQ(entries(target_dir()), (std::vector<std::string>{"A001.MOV", "A001__DUP1.MOV"}));
  EXPECT_EQ(read_file(target_dir() / "A001.MOV"), "frames");
  EXPECT_TRUE(entries(source_dir()).empty());
}

TEST_P(FileOps, MoveWithinAFileSystemRenamesUnderAFreeName) {
  for (const std::string name : {"A001.MOV", ".hidden", "caf\xE9.jpg"}) {
    SCOPED_TRACE(name);
    write_file(source_dir() / name, "first");
    // The second file lies directly in temp_, on the same file system as the target folder, so
    // both moves can be plain renames.
    write_file(temp_ / name, "second");
    const fs::path first = move(source_dir() / name, target_dir());
    const fs::path second = move(temp_ / name, target_dir());
    EXPECT_EQ(first, target_dir() / name);
    EXPECT_EQ(second, target_dir() / dup_name(split_file_name(name), 1));
    EXPECT_EQ(read_file(first), "first");
    EXPECT_EQ(read_file(second), "second");
  }
  EXPECT_TRUE(entries(source_dir()).empty());
}

TEST_P(FileOps, MoveNeverOverwritesANameThatAppearsBeforeItIsClaimed) {
  write_file(source_dir() / "clip.mov", "new");
  FileOpsOptions racing = options();
  racing.before_claim = [&](const fs::path& candidate) {
    // Fills the first name at the last moment. A plain rename would silently replace the raced
    // file, so the move has to refuse the name and go on to the next.
    if (candidate == "clip.mov") write_file(target_dir() / candidate, "raced");
  };

  const fs::path moved = detail::move_to_free_name(source_dir() / "clip.mov", target_dir(),
                                                   dup_names("clip.mov"), {}, racing)
                             .path;

  EXPECT_EQ(moved, target_dir() / "clip__DUP1.mov");
  EXPECT_EQ(read_file(moved), "new");
  EXPECT_EQ(read_file(target_dir() / "clip.mov"), "raced");
}

// A plain rename between two names of one file does nothing and reports
// success; the move must see the name as taken and leave no second name behind.
TEST_P(FileOps, HardLinkAlreadyUnderTheTargetNameIsNotTakenForTheMovedFile) {
  const fs::path source = source_dir() / "A001.MOV";
  write_file(source, "frames");
  // From here two names share one inode, which is the case where rename would report success
  // without removing the source name.
  fs::create_hard_link(source, target_dir() / "A001.MOV");

  const fs::path copied = copy(source);
  const fs::path moved = move(source, target_dir());

  EXPECT_EQ(copied, target_dir() / "A001__DUP1.MOV");
  EXPECT_EQ(moved, target_dir() / "A001__DUP2.MOV");
  EXPECT_TRUE(entries(source_dir()).empty());
  EXPECT_EQ(read_file(moved), "frames");
  // The two links are "A001.MOV" and "A001__DUP2.MOV" in the target folder. Three would mean that
  // the source name was left, one that the file was copied and not renamed.
  EXPECT_EQ(fs::hard_link_count(moved), 2u);
}

TEST_P(FileOps, MoveOfALinkMovesTheLinkItself) {
  write_file(temp_ / "real.wav", "audio");
  // The link text is relative and must arrive unchanged. It still resolves after the move because
  // both folders lie side by side in temp_.
  fs::create_symlink("../real.wav", source_dir() / "take.wav");

  const fs::path moved = move(source_dir() / "take.wav", target_dir());

  EXPECT_TRUE(fs::is_symlink(moved));
  EXPECT_EQ(fs::read_symlink(moved), "../real.wav");
  // symlink_status looks at the entry itself; a plain exists would follow the link and also answer
  // false for a link that is still there but dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(source_dir() / "take.wav")));
}

// A name of 250 bytes fits, but its "__DUP1" variant passes the 255-byte limit
// of a name: the file fails cleanly, the source stays and nothing partial is left.
const std::string kLongName = std::string(250, 'n') + ".MOV";

TEST_P(FileOps, DuplicateNameBeyondTheNameLimitFailsAndLeavesNothing) {
  // The whole name is 250 + 4 = 254 bytes long, and "__DUP1" adds 6, which makes 260. The first
  // name is legal but occupied, so the error can only come from the second candidate.
  const fs::path source = source_dir() / kLongName;
  write_file(source, "frames");
  write_file(target_dir() / kLongName, "taken");

  EXPECT_EQ(error_of([&] { copy(source); }), std::errc::filename_too_long);
  EXPECT_EQ(error_of([&] { move(source, target_dir()); }), std::errc::filename_too_long);

  EXPECT_EQ(entries(target_dir()), std::vector<std::string>{kLongName});
  EXPECT_EQ(read_file(target_dir() / kLongName), "taken");
  EXPECT_EQ(read_file(source), "frames");
}

// Inherits the folders and helpers only: the FileOps tests are not repeated for this class, which
// is why it needs its own instantiation below.
class FileOpsAcrossFileSystems : public FileOps {
 protected:
  // The base class and its temp_ are complete before this member is built, so the path can be
  // passed here. On teardown other_ goes first.
  FastTempDir other_{temp_.path()};
};

INSTANTIATE_TEST_SUITE_P(Paths, FileOpsAcrossFileSystems,
                         ::testing::Values(Variant{"unnamed", StagingMode::unnamed_first, true},
                                           Variant{"named", StagingMode::named_only, true},
                                           Variant{"named_link", StagingMode::named_only, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(FileOpsAcrossFileSystems, MoveCopiesContentTimesModeAndOwnerThenRemovesTheSource) {
  const fs::path source = other_ / "caf\xE9.MOV";
  write_file(source, "frames");
  // Giving a file to another user needs root, so the assertion ends the test for an ordinary user.
  // It must come before the chmod, because Linux clears the set-user-ID bit of an executable file
  // on chown.
  ASSERT_EQ(::chown(source.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(source.c_str(), 04750), 0);
  set_times(source, kAtime, kMtime);
  write_file(target_dir() / "caf\xE9.MOV", "already there");

  const fs::path moved = move(source, target_dir());

  // Taken before read_file, since reading can move the access time that is compared below.
  const struct stat status = link_status(moved);
  EXPECT_EQ(moved, target_dir() / "caf\xE9__DUP1.MOV");
  EXPECT_EQ(read_file(moved), "frames");
  // Unlike a copy, which drops the set-ID bits, a move keeps the full mode, here 04000 plus 0750.
  EXPECT_EQ(status.st_mode & 07777, 04750u);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
  expect_times(status, kAtime, kMtime);
  EXPECT_FALSE(fs::exists(fs::symlink_status(source)));
  EXPECT_EQ(read_file(target_dir() / "caf\xE9.MOV"), "already there");
  EXPECT_EQ(entries(target_dir()).size(), 2u);
}

TEST_P(FileOpsAcrossFileSystems, MovedLinkStaysALinkWithTheSameTarget) {
  // The target of the link doesn't exist, so the move can succeed only by recreating the link and
  // not by reading through it.
  fs::create_symlink("../elsewhere/real.wav", other_ / "take.wav");
  fs::create_symlink("taken", target_dir() / "take.wav");

  const fs::path moved = move(other_ / "take.wav", target_dir());

  EXPECT_EQ(moved, target_dir() / "take__DUP1.wav");
  EXPECT_TRUE(fs::is_symlink(moved));
  EXPECT_EQ(fs::read_symlink(moved), "../elsewhere/real.wav");
  EXPECT_EQ(fs::read_symlink(target_dir() / "take.wav"), "taken");
  EXPECT_FALSE(fs::exists(fs::symlink_status(other_ / "take.wav")));
}

TEST_P(FileOpsAcrossFileSystems, SourceWrittenDuringTheMoveStaysAndItsCopyIsTakenBack) {
  const fs::path source = other_ / "growing.wav";
  write_file(source, "start");
  FileOpsOptions writing = options();
  // The first claim is the rename that finds the file systems apart; the
  // second comes after the copy, just before the copy gets its name.
  int claims = 0;
  writing.before_claim = [&](const fs::path&) {
    // The temporary stream is closed at the end of the statement, so the added bytes are in the
    // file before the claim goes on.
    if (++claims == 2) std::ofstream(source, std::ios::app) << " and more";
  };

  const auto error = error_of([&] {
    detail::move_to_free_name(source, target_dir(), dup_names(source.filename()), {}, writing);
  });

  // Removing the source now would lose the 9 bytes added to the first 5. The move must therefore
  // fail, keep the source and withdraw its copy.
  EXPECT_EQ(error, std::errc::device_or_resource_busy);
  EXPECT_EQ(read_file(source), "start and more");
  EXPECT_TRUE(entries(target_dir()).empty());
}

TEST_P(FileOpsAcrossFileSystems, DuplicateNameBeyondTheNameLimitKeepsTheSource) {
  const fs::path source = other_ / kLongName;
  write_file(source, "frames");
  write_file(target_dir() / kLongName, "taken");

  EXPECT_EQ(error_of([&] { move(source, target_dir()); }), std::errc::filename_too_long);

  EXPECT_EQ(entries(target_dir()), std::vector<std::string>{kLongName});
  EXPECT_EQ(read_file(target_dir() / kLongName), "taken");
  EXPECT_EQ(read_file(source), "frames");
}

TEST(FileOpsCancel, StopRequestedInsideALongCopyLeavesNothing) {
  // Across file systems the copy goes through the 1 MiB buffer, so a stop
  // requested as soon as the copy has begun lands long before its end. The
  // hidden temporary name lets the test see that the copy has begun.
  FastTempDir other;
  TempDir target;
  const fs::path source = other / "long.MOV";
  write_big_file(source, std::size_t{256} << 20);
  std::stop_source stop;
  // Atomic because the watcher thread sets it while the test thread owns it; it proves that the
  // stop came after the copy had begun.
  std::atomic<bool> saw_copy_begin{false};
  // Two stop signals are in play: done ends this watcher, stop cancels the copy. The watcher is
  // declared after everything it refers to, so it is joined before those objects are destroyed,
  // even when the test leaves early.
  std::jthread watcher([&](std::stop_token done) {
    while (!done.stop_requested() && !stop.stop_requested()) {
      if (!entries(target.path()).empty()) {
        saw_copy_begin = true;
        stop.request_stop();
      }
    }
  });
  FileOpsOptions named;
  named.staging = StagingMode::named_only;

  const auto error = error_of([&] {
    detail::copy_to_free_name(source, target.path(), dup_names(source.filename()), stop.get_token(),
                              named);
  });
  // Ends the watcher even if it saw no entry, as when the copy fails at once. After the join the
  // flag can no longer change.
  watcher.request_stop();
  watcher.join();

  EXPECT_EQ(error, std::errc::operation_canceled);
  EXPECT_TRUE(saw_copy_begin);
  EXPECT_TRUE(entries(target.path()).empty());
  EXPECT_EQ(fs::file_size(source), std::size_t{256} << 20);
}

// A source truncated or appended to while it is read must not give a published
// copy: it would match no state of the file yet carry the original's times.
// Across file systems the copy goes through the buffer, long enough for the
// change to land mid-copy; if it lands after the last read, the copy is a true
// snapshot and may be published, but then whole.
TEST(FileOpsSourceChange, SourceChangedWhileReadGivesNoCopy) {
  constexpr std::size_t kSize = std::size_t{256} << 20;
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> change;
  };
  // Covers both directions: the file shrinks to 128 MiB, or grows by 4 bytes.
  const std::vector<Case> cases = {
      {"truncated", [](const fs::path& file) { fs::resize_file(file, kSize / 2); }},
      {"appended", [](const fs::path& file) { std::ofstream(file, std::ios::app) << "more"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FastTempDir other;
    TempDir target;
    const fs::path source = other / "take.MOV";
    write_big_file(source, kSize);
    std::atomic<bool> changed{false};
    std::jthread changer([&](std::stop_token done) {
      while (!done.stop_requested() && entries(target.path()).empty()) std::this_thread::yield();
      // The loop above also ends when the copy is over. Then nothing is changed, and the check of
      // changed reports that the case wasn't exercised.
      if (done.stop_requested()) return;
      c.change(source);
      changed = true;
    });
    FileOpsOptions named;  // the hidden temporary name shows that the copy has begun
    named.staging = StagingMode::named_only;

    const auto error = error_of([&] {
      detail::copy_to_free_name(source, target.path(), dup_names(source.filename()), {}, named);
    });
    changer.request_stop();
    changer.join();

    EXPECT_TRUE(changed);
    // Both outcomes are legal, depending on when the change landed. A failure must leave the
    // folder empty; a success must have exactly the original size, so neither 128 MiB nor 4 bytes
    // too many would pass.
    if (error) {
      EXPECT_EQ(error, std::errc::device_or_resource_busy);
      EXPECT_TRUE(entries(target.path()).empty());
    } else {
      EXPECT_EQ(fs::file_size(target / "take.MOV"), kSize) << "published a torn copy";
    }
  }
}

TEST(FileOpsErrors, CarryTheCodeAndThePath) {
  TempDir temp;
  // Opening a pipe for reading normally blocks until a writer comes, so the copy has to turn it
  // down instead of waiting.
  ASSERT_EQ(::mkfifo((temp / "pipe").c_str(), 0600), 0);
  fs::create_directory(temp / "folder");
  fs::create_directory(temp / "out");
  struct Case {
    fs::path source;
    std::errc expected;
  };
  for (const Case& c : {Case{temp / "missing.MOV", std::errc::no_such_file_or_directory},
                        Case{temp / "pipe", std::errc::not_supported},
                        Case{temp / "folder", std::errc::is_a_directory}}) {
    SCOPED_TRACE(c.source);
    // error_of isn't used here because it keeps only the code, and the path in the exception is
    // checked too.
    try {
      copy_to_free_name(c.source, temp / "out", dup_names(c.source.filename()));
      ADD_FAILURE() << "no error";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.code(), c.expected);
      EXPECT_EQ(e.path1(), c.source);
    }
  }
  // Both the source and the folder are wrong here, and the error must be the one about the source.
  // The next check has a good source, so the missing folder is what gets reported.
  EXPECT_EQ(error_of([&] {
              copy_to_free_name(temp / "pipe", temp / "no-such-folder", dup_names("pipe"));
            }),
            std::errc::not_supported);
  write_file(temp / "a.MOV", "x");
  EXPECT_EQ(error_of([&] {
              copy_to_free_name(temp / "a.MOV", temp / "no-such-folder", dup_names("a.MOV"));
            }),
            std::errc::no_such_file_or_directory);
  EXPECT_TRUE(entries(temp / "out").empty());
}

// Root may read and write anything, so refusals are seen from a child that
// runs as "nobody".
TEST(FileOpsAsNobody, RefusedAccessThrowsPermissionDeniedAndLeavesNothing) {
  TempDir temp;
  // Lets the other user pass through the temporary folder; otherwise every case would fail at this
  // level and prove nothing about the ones below.
  fs::permissions(temp.path(), fs::perms(0755));
  fs::create_directory(temp / "open");
  fs::permissions(temp / "open", fs::perms(0777));
  fs::create_directory(temp / "closed");  // root's, 0755
  write_file(temp / "open" / "secret.MOV", "root only");
  ASSERT_EQ(::chmod((temp / "open" / "secret.MOV").c_str(), 0600), 0);
  write_file(temp / "closed" / "public.MOV", "anyone");
  ASSERT_EQ(::chmod((temp / "closed" / "public.MOV").c_str(), 0644), 0);
  fs::create_directory(temp / "open" / "out");
  fs::permissions(temp / "open" / "out", fs::perms(0777));

  struct Case {
    const char* label;
    std::function<void()> op;
  };
  // Each case has one obstacle. The first source has mode 0600 and belongs to root; the second can
  // be read but its folder not written; the third could be read and its target written, but moving
  // it away needs write access to the source's folder.
  const std::vector<Case> cases = {
      {"unreadable source",
       [&] {
         copy_to_free_name(temp / "open" / "secret.MOV", temp / "open" / "out",
                           dup_names("secret.MOV"));
       }},
      {"unwritable folder",
       [&] {
         copy_to_free_name(temp / "closed" / "public.MOV", temp / "closed",
                           dup_names("public.MOV"));
       }},
      {"source in an unwritable folder",
       [&] {
         move_to_free_name(temp / "closed" / "public.MOV", temp / "open" / "out",
                           dup_names("public.MOV"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int status = testing_support::run_as_nobody([&] { return error_number_of(c.op); });
    EXPECT_EQ(status, EACCES);
  }
  // Matters most for the third case: a move that can't remove its source must not leave a copy in
  // the target folder.
  EXPECT_TRUE(entries(temp / "open" / "out").empty());
  EXPECT_EQ(entries(temp / "closed"), std::vector<std::string>{"public.MOV"});
  EXPECT_EQ(read_file(temp / "open" / "secret.MOV"), "root only");
}

// Supplies only the options; each test makes its own folders, which the child process then uses.
class FileOpsLimits : public ::testing::TestWithParam<Variant> {
 protected:
  FileOpsOptions options() const {
    FileOpsOptions options;
    options.staging = GetParam().staging;
    options.rename_noreplace = GetParam().rename_noreplace;
    return options;
  }
};

INSTANTIATE_TEST_SUITE_P(Paths, FileOpsLimits,
                         ::testing::Values(Variant{"unnamed", StagingMode::unnamed_first, true},
                                           Variant{"named", StagingMode::named_only, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// A 4 MiB file meets a 1 MiB file system, mounted in the child's own mount
// namespace; the child checks that neither the copy nor the move left anything.
TEST_P(FileOpsLimits, FullDiskThrowsNoSpaceAndLeavesNothing) {
  TempDir temp;
  const fs::path source = temp / "big.MOV";
  write_big_file(source, std::size_t{4} << 20);
  fs::create_directory(temp / "small");

  // One status has to report on two operations: ENOSPC only if both failed with it, 202 if their
  // errors differ, 200 if something was left, 201 if the source changed size. The mount is seen by
  // the child alone, so the folder must be inspected there.
  const int status = run_in_child([&] {
    testing_support::mount_private_tmpfs(temp / "small", "1m");
    const int copy_error = error_number_of([&] {
      detail::copy_to_free_name(source, temp / "small", dup_names(source.filename()), {},
                                options());
    });
    const int move_error = error_number_of([&] {
      detail::move_to_free_name(source, temp / "small", dup_names(source.filename()), {},
                                options());
    });
    if (!entries(temp / "small").empty()) return 200;
    if (fs::file_size(source) != std::size_t{4} << 20) return 201;
    return copy_error == move_error ? copy_error : 202;
  });

  EXPECT_EQ(status, ENOSPC);
}

TEST_P(FileOpsLimits, FileSizeLimitThrowsFileTooLargeAndLeavesNothing) {
  TempDir temp;
  const fs::path source = temp / "big.MOV";
  write_big_file(source, std::size_t{4} << 20);
  fs::create_directory(temp / "out");

  // By default SIGXFSZ kills a process that writes past its file size limit. Ignored, it lets the
  // write fail with EFBIG instead, which the code can report. Signal setting and limit affect only
  // the child.
  const int status = run_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 20, 1 << 20};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 203;
    return error_number_of([&] {
      detail::copy_to_free_name(source, temp / "out", dup_names(source.filename()), {}, options());
    });
  });

  EXPECT_EQ(status, EFBIG);
  EXPECT_TRUE(entries(temp / "out").empty());
}

// A 1 GiB file holding 4 KiB of data keeps its holes, whether copied on one
// file system (no clone on ext4) or moved across to another.
TEST(FileOpsSparse, HolesStayHoles) {
  TempDir temp;
  FastTempDir other(temp.path());
  constexpr off_t kSize = off_t{1} << 30;
  // The data sits in the middle, so there is a hole both before and after it.
  constexpr off_t kDataAt = off_t{512} << 20;
  const std::string data(4096, 'd');
  const fs::path source = temp / "sparse.raw";
  {
    const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // Writing at 512 MiB into an empty file leaves the first hole; the ftruncate after it extends
    // the file to 1 GiB and makes the second.
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), kDataAt), 4096);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ::close(fd);
  }
  // st_blocks counts units of 512 bytes. This makes sure that the source really has holes; on a
  // file system without them the test would prove nothing.
  ASSERT_LT(link_status(source).st_blocks * 512, kSize);

  std::vector<std::uint64_t> reports;
  const fs::path copied =
      detail::copy_to_free_name(source, temp.path(), dup_names("copy.raw"), {}, {},
                                [&](std::uint64_t bytes) { reports.push_back(bytes); })
          .path;
  const fs::path moved = move_to_free_name(copied, other.path(), dup_names("copy.raw")).path;

  ASSERT_FALSE(reports.empty());
  // Progress counts the holes too: the last report is 1 GiB, not the 4096 bytes of data.
  EXPECT_EQ(reports.back(), std::uint64_t(kSize));
  for (const fs::path& file : {temp / "sparse.raw", moved}) {
    SCOPED_TRACE(file);
    const struct stat status = link_status(file);
    EXPECT_EQ(status.st_size, kSize);
    // Allows up to 1 MiB of allocated space for 4 KiB of data, which leaves room for file systems
    // that allocate in larger units.
    EXPECT_LE(status.st_blocks * 512, 1 << 20) << "filled in";
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // SEEK_DATA from 0 gives the start of the first data, so anything below 512 MiB would mean
    // that part of the leading hole was written out.
    EXPECT_EQ(::lseek(fd, 0, SEEK_DATA), kDataAt);
    std::string read_back(4096, '\0');
    EXPECT_EQ(::pread(fd, read_back.data(), read_back.size(), kDataAt), 4096);
    EXPECT_EQ(read_back, data);
    // Starts as 'x' so that a read which delivers nothing can't pass for the zero byte of the
    // trailing hole.
    char after = 'x';
    EXPECT_EQ(::pread(fd, &after, 1, kSize - 1), 1);
    EXPECT_EQ(after, '\0');
    ::close(fd);
  }
}

TEST(CopyFileReplacing, ReplacesTheTargetKeepingTimesAndPermissionBits) {
  TempDir temp;
  write_file(temp / "JOB.log", "finished log");
  ASSERT_EQ(::chmod((temp / "JOB.log").c_str(), 0604), 0);
  set_times(temp / "JOB.log", kAtime, kMtime);
  fs::create_directory(temp / "logs");
  // The old target has 23 bytes, the new content 12, so overwriting in place without truncating
  // would leave a visible tail.
  write_file(temp / "logs" / "JOB.log", "an older and longer log");

  copy_file_replacing(temp / "JOB.log", temp / "logs" / "JOB.log");

  const struct stat status = link_status(temp / "logs" / "JOB.log");
  EXPECT_EQ(read_file(temp / "logs" / "JOB.log"), "finished log");
  EXPECT_EQ(status.st_mode & 07777, 0604u);
  expect_times(status, kAtime, kMtime);
  EXPECT_EQ(entries(temp / "logs"), std::vector<std::string>{"JOB.log"});
}

TEST(CopyFileReplacing, FailureLeavesTheTargetAsItWas) {
  TempDir temp;
  fs::create_directory(temp / "logs");
  write_file(temp / "logs" / "JOB.log", "kept");
  // Four times the size limit set in the child, so the copy fails after it has begun to write. The
  // missing source covers a failure before the first byte; in both cases the old target must
  // survive.
  write_big_file(temp / "JOB.log", std::size_t{4} << 20);

  EXPECT_EQ(error_of([&] { copy_file_replacing(temp / "missing.log", temp / "logs" / "JOB.log"); }),
            std::errc::no_such_file_or_directory);
  const int status = run_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 20, 1 << 20};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 203;
    return error_number_of(
        [&] { copy_file_replacing(temp / "JOB.log", temp / "logs" / "JOB.log"); });
  });

  EXPECT_EQ(status, EFBIG);
  EXPECT_EQ(read_file(temp / "logs" / "JOB.log"), "kept");
  EXPECT_EQ(entries(temp / "logs"), std::vector<std::string>{"JOB.log"});
}

}  // namespace
}  // namespace sorvane
