/*
 * Checks how the list of mirror folders is stored under a root folder, and when KELM_MIRRORS
 * replaces it. Each test has its own temporary root, where write_stored_mirrors and
 * read_stored_mirrors meet in system/mirrors.txt, and window_mirrors picks between that file and
 * the variable. The variable belongs to the whole process, so the fixture clears it before and
 * after each test.
 */
#include "front/stored_mirrors.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;
using Paths = std::vector<fs::path>;

class StoredMirrors : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("KELM_MIRRORS"); }
  void TearDown() override { unsetenv("KELM_MIRRORS"); }

  testing_support::TempDir root;
  // Built from root, which therefore has to be declared first.
  fs::path file = root / "system/mirrors.txt";
};

TEST_F(StoredMirrors, ListIsWrittenAsAsciiLinesAndReadBackByteForByte) {
  EXPECT_EQ(read_stored_mirrors(root.path()), Paths{}) << "no file yet: no mirrors";
  // A line break in a name would split its entry, and a bare percent sign could be taken for an
  // escape on reading, so both are escaped along with each byte outside ASCII. Spaces stay as they
  // are.
  const Paths mirrors = {"/media/shuttle", "/mnt/Dia 1/50%", "/media/Cart\xC3\xA3o",
                         "/media/two\nlines", "/media/bad\xFF"};
  write_stored_mirrors(root.path(), mirrors);
  EXPECT_EQ(read_file(file),
            "/media/shuttle\n/mnt/Dia 1/50%25\n/media/Cart%C3%A3o\n/media/two%0Alines\n"
            "/media/bad%FF\n");
  EXPECT_EQ(read_stored_mirrors(root.path()), mirrors);

  // An empty list empties the file and does not remove it.
  write_stored_mirrors(root.path(), {});
  EXPECT_EQ(read_file(file), "");
  EXPECT_EQ(read_stored_mirrors(root.path()), Paths{});
}

TEST_F(StoredMirrors, AListEditedByHandStillReads) {
  // Carriage returns and blank lines drop out, a percent sign without two hex digits stands for
  // itself, and the last line counts without a line break.
  write_file(file, "/media/a\r\n\n   \n/media/100%\n/media/%zz%4\n/media/last");
  EXPECT_EQ(read_stored_mirrors(root.path()),
            (Paths{"/media/a", "/media/100%", "/media/%zz%4", "/media/last"}));
}

// The list is replaced in one rename: a write that fails leaves the old list,
// and says which file and why.
TEST_F(StoredMirrors, AWriteThatFailsLeavesTheOldList) {
  write_stored_mirrors(root.path(), {"/media/old"});
  ::chmod(root.path().c_str(), 0755);
  // The status carries the verdict: 0 for the expected refusal, 1 for a write that went through, 2
  // for a message without the cause or the path.
  const int status = testing_support::run_as_nobody([&] {
    try {
      write_stored_mirrors(root.path(), {"/media/new"});
      return 1;
    } catch (const fs::filesystem_error& refused) {
      const std::string what = refused.what();
      return what.find("Permission denied") != std::string::npos &&
                     what.find(root.path().string() + "/system") != std::string::npos
                 ? 0
                 : 2;
    }
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_stored_mirrors(root.path()), Paths{"/media/old"});
  EXPECT_EQ(fs::directory_iterator(root / "system")->path(), file) << "no temporary left";
}

TEST_F(StoredMirrors, TheVariableWinsWhenItIsSet) {
  write_stored_mirrors(root.path(), {"/media/stored"});
  struct Case {
    const char* name;
    const char* variable;  // nullptr: unset
    Paths folders;
    bool from_environment;
  };
  // A blank variable counts as unset, and the empty part between two colons is no folder.
  const Case cases[] = {
      {"unset", nullptr, {"/media/stored"}, false},
      {"blank", "  ", {"/media/stored"}, false},
      {"set", "/e/one::/e/two", {"/e/one", "/e/two"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.variable != nullptr) {
      setenv("KELM_MIRRORS", c.variable, 1);
    } else {
      unsetenv("KELM_MIRRORS");
    }
    const WindowMirrors mirrors = window_mirrors(root.path());
    EXPECT_EQ(mirrors.folders, c.folders);
    EXPECT_EQ(mirrors.from_environment, c.from_environment);
  }
}

}  // namespace
}  // namespace sorvane
