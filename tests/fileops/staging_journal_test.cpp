#include "fileops/staging_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_file;

struct stat status_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status;
}

// What a killed job left is taken back, and only that: a temporary still there,
// a reservation whose name still holds the empty file made. A name that holds
// another file now (the finished copy renamed onto the reservation, or anyone
// else's file) is left alone, as is whatever follows a torn last entry.
TEST(StagingJournal, TakesBackWhatAKilledJobLeftAndNothingElse) {
  TempDir dir;
  const fs::path journal_file = dir / "job.staging";
  const fs::path temporary = dir / ".sorvane-tmp-abcdef";
  const fs::path gone_temporary = dir / ".sorvane-tmp-gone00";
  const fs::path reserved = dir / "A001.MOV";
  const fs::path published = dir / "B002.MOV";
  const fs::path written_since = dir / "C003.MOV";
  {
    StagingJournal journal(journal_file);
    journal.note_temporary(temporary);
    write_file(temporary, "half a copy");
    journal.note_temporary(gone_temporary);  // renamed away, as published copies are
    journal.note_reservation(reserved, status_of(write_file(reserved, "")));
    // The finished copy renamed onto its reservation: another inode now.
    const struct stat reservation = status_of(write_file(published, ""));
    write_file(dir / "copy", "the finished copy");
    fs::rename(dir / "copy", published);
    journal.note_reservation(published, reservation);
    // Someone wrote into the reserved file: no longer empty, not ours to remove.
    journal.note_reservation(written_since, status_of(write_file(written_since, "")));
    write_file(written_since, "data");
    // A kill mid-append: a torn entry that names a file.
    write_file(dir / "torn", "keep me");
    std::ofstream(journal_file, std::ios::binary | std::ios::app)
        << "temp 200:" << (dir / "torn").string();

    StagingJournal next(journal_file);  // the next job, which reads it back
    const std::vector<fs::path> removed = next.take_back();
    EXPECT_EQ(removed, (std::vector<fs::path>{temporary, reserved}));
  }
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_FALSE(fs::exists(reserved));
  EXPECT_TRUE(fs::exists(published));
  EXPECT_EQ(fs::file_size(published), 17u);
  EXPECT_TRUE(fs::exists(written_since));
  EXPECT_TRUE(fs::exists(dir / "torn"));
  EXPECT_EQ(fs::file_size(journal_file), 0u) << "a job that ends leaves the journal empty";
}

// A reservation whose identity never got noted (a drive pulled with the note
// still in its driver): only an empty file made at that name since the
// reserving note is taken back. An empty original renamed onto it keeps its own
// older time and stays, as does a name that holds data.
TEST(StagingJournal, AReservationNotedOnlyBeforeItWasMadeTakesBackOnlyAnEmptyFileSince) {
  TempDir dir;
  const fs::path journal_file = dir / "job.staging";
  const fs::path reserved = dir / "A001.MOV";
  const fs::path empty_original = dir / "empty.wav";
  const fs::path filled = dir / "B002.MOV";
  {
    StagingJournal journal(journal_file);
    for (const fs::path& path : {reserved, empty_original, filled}) journal.note_reserving(path);
    write_file(reserved, "");
    write_file(empty_original, "");
    const struct timespec long_ago[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, empty_original.c_str(), long_ago, 0), 0);
    write_file(filled, "the finished copy");

    StagingJournal next(journal_file);
    EXPECT_EQ(next.take_back(), std::vector<fs::path>{reserved});
  }
  EXPECT_FALSE(fs::exists(reserved));
  EXPECT_TRUE(fs::exists(empty_original));
  EXPECT_TRUE(fs::exists(filled));
}

}  // namespace
}  // namespace sorvane
