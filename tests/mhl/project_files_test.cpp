/*
 * Builds a small project tree in a temporary folder and checks which of its files a walk over the
 * project reports. SetUp writes three files that count among others that do not, and found()
 * gathers the walk's relative paths into a set, so the order of the walk plays no part. The
 * counting look-up is then held to the same three files.
 */
#include "mhl/project_files.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mhl_fixture.hpp"

namespace sorvane::mhl {
namespace {

using testing::write_file;
using testing_support::TempDir;

class ProjectFiles : public ::testing::Test {
 protected:
  TempDir root;
  std::filesystem::path project = root / "Acme_Spot_261215_1150";

  void SetUp() override {
    write_file(project / "_VIDEOS/A001.MOV", "frames");
    write_file(project / "_VIDEOS/day 2/A002.MOV", "frames");
    write_file(project / "notes.txt", "notes");
    write_file(project / "ascmhl/0001_x.mhl", "history");
    write_file(project / "_VIDEOS/.DS_Store", "finder");
    write_file(root / "elsewhere/secret.txt", "outside");
    // A walk that followed this link would also report "linked folder/secret.txt", a file outside
    // the project.
    std::filesystem::create_symlink(root / "elsewhere", project / "linked folder");
    std::filesystem::create_symlink(project / "notes.txt", project / "linked notes.txt");
  }

  std::set<std::string> found() {
    std::set<std::string> files;
    each_project_file(
        project, [&](const std::filesystem::directory_entry& entry, std::string_view relative) {
          EXPECT_EQ(entry.path(), project / relative);
          files.insert(std::string(relative));
          return true;
        });
    return files;
  }
};

TEST_F(ProjectFiles, RegularFilesOnlyWithoutTheHistoryIgnoredNamesOrLinks) {
  const std::set<std::string> expected = {"_VIDEOS/A001.MOV", "_VIDEOS/day 2/A002.MOV",
                                          "notes.txt"};
  EXPECT_EQ(found(), expected);
  project += "/";  // the same folder named with a closing slash
  EXPECT_EQ(found(), expected);
}

TEST_F(ProjectFiles, TheLookUpCountsTheSameFilesAndEndsOnceStopped) {
  EXPECT_EQ(look_up_every_file(project, std::stop_token()), 3u);
  std::stop_source stopped;
  // Requested before the look-up starts, so it counts none of the three files.
  stopped.request_stop();
  EXPECT_EQ(look_up_every_file(project, stopped.get_token()), 0u);
}

}  // namespace
}  // namespace sorvane::mhl
