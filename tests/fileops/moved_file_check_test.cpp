// A move of an expected source (the file a copy was made of) checks, after its
// rename, that it moved that file as it was copied; otherwise the file goes back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fileops/file_ops.hpp"
#include "fileops/file_ops_options.hpp"
#include "fileops/filing_error.hpp"
#include "folders/file_name.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using detail::FileOpsOptions;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

FileState state_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return file_state_of(status);
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class MovedFileCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(ingest());
    fs::create_directory(backup());
    write_file(source(), "the take as copied");
  }
  fs::path ingest() const { return temp_ / "ingest"; }
  fs::path backup() const { return temp_ / "backup"; }
  fs::path source() const { return ingest() / "take.mov"; }

  // Moves the source expecting the state it had when the test began, with
  // options as given; returns the error, if any.
  std::error_code move_expecting(const FileState& expected, const FileOpsOptions& options) {
    try {
      detail::move_to_free_name(source(), backup(), dup_names("take.mov"), {}, options, {},
                                expected);
    } catch (const std::system_error& e) {
      return e.code();
    }
    return {};
  }

 private:
  TempDir temp_;
};

// Whatever happens to the file between the check before the rename and the
// rename itself, the file that moved goes back to its folder, as it now is, and
// the move fails with source_changed.
TEST_F(MovedFileCheck, FileChangedAsItIsRenamedGoesBack) {
  int writer = -1;
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> change;
    std::string content_after;
  };
  const std::vector<Case> cases = {
      {"appended to",
       [](const fs::path& file) { std::ofstream(file, std::ios::app) << " and more"; },
       "the take as copied and more"},
      {"rewritten, same size, later time",
       [](const fs::path& file) {
         std::ofstream(file, std::ios::binary) << "THE TAKE AS COPIED";
         const timespec later[2] = {{0, UTIME_OMIT}, {state_of(file).modified.tv_sec + 5, 0}};
         ::utimensat(AT_FDCWD, file.c_str(), later, 0);
       },
       "THE TAKE AS COPIED"},
      {"still open for writing",
       [&](const fs::path& file) { writer = ::open(file.c_str(), O_WRONLY | O_CLOEXEC); },
       "the take as copied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    const FileState copied = state_of(source());
    FileOpsOptions options;
    options.after_source_check = [&] { c.change(source()); };

    EXPECT_EQ(move_expecting(copied, options), FilingError::source_changed);
    if (writer >= 0) ::close(writer);
    writer = -1;

    EXPECT_EQ(read_file(source()), c.content_after);
    EXPECT_TRUE(names_in(backup()).empty());
    fs::remove(source());
  }
}

// A file that cannot go back under its own name, because a new file took the
// name meanwhile, goes back under a free one: nothing is overwritten.
TEST_F(MovedFileCheck, FileThatGoesBackNeverOverwritesANewOneUnderItsName) {
  const FileState copied = state_of(source());
  FileOpsOptions options;
  options.after_source_check = [&] { std::ofstream(source(), std::ios::app) << " and more"; };
  int claims = 0;
  options.before_claim = [&](const fs::path&) {
    // The first claim is the rename into the backup, the second the way back.
    if (++claims == 2) write_file(source(), "a new take");
  };

  EXPECT_EQ(move_expecting(copied, options), FilingError::source_changed);

  EXPECT_EQ(names_in(ingest()), (std::vector<std::string>{"take.mov", "take__DUP1.mov"}));
  EXPECT_EQ(read_file(source()), "a new take");
  EXPECT_EQ(read_file(ingest() / "take__DUP1.mov"), "the take as copied and more");
  EXPECT_TRUE(names_in(backup()).empty());
}

// Names of one file: filing one of them (a rename or a delete of a name changes
// the file's change time and link count) is no change of the file the other
// names lead to.
TEST_F(MovedFileCheck, FilingOneNameOfAFileIsNoChangeOfItsOtherNames) {
  fs::create_hard_link(source(), ingest() / "take_b.mov");
  const FileState copied = state_of(source());
  fs::rename(ingest() / "take_b.mov", backup() / "take_b.mov");
  fs::create_hard_link(source(), ingest() / "take_c.mov");
  fs::remove(ingest() / "take_c.mov");

  EXPECT_EQ(move_expecting(copied, {}), std::error_code{});
  EXPECT_EQ(names_in(backup()), (std::vector<std::string>{"take.mov", "take_b.mov"}));
}

}  // namespace
}  // namespace sorvane
