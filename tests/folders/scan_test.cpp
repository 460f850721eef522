/*
 * Runs scan_ingest against real entries in a temporary runtime tree and checks the two shapes of
 * its result: a list of files, or a blocked scan that carries the folders found and no files.
 * scan_ingest takes no path, so a JobRuntime has to exist, with its entries in place, before the
 * call. Single tests cover an empty, a missing and an unusable ingest folder. The ScanShapes table
 * covers folders beside files, links and special files.
 */
#include "folders/scan.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/job_runtime.hpp"

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using testing_support::JobRuntime;

// Reduces paths to sorted file names. A directory is read in no fixed order, so without the sort
// the comparisons would depend on the file system.
std::vector<std::string> names_of(const std::vector<fs::path>& paths) {
  std::vector<std::string> names;
  for (const auto& path : paths) names.push_back(path.filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ScanIngest, EmptyIngestGivesEmptyFileList) {
  JobRuntime runtime;
  const ScanResult result = scan_ingest();
  EXPECT_FALSE(result.blocked);
  EXPECT_TRUE(result.files.empty());
  EXPECT_TRUE(result.folders.empty());
}

TEST(ScanIngest, MissingIngestIsRecreatedAndEmpty) {
  JobRuntime runtime;
  fs::remove_all(runtime.ingest());
  // Nothing but the scan runs between the removal and the checks, so it is the scan that has to
  // put the folder back.
  const ScanResult result = scan_ingest();
  EXPECT_FALSE(result.blocked);
  EXPECT_TRUE(result.files.empty());
  EXPECT_TRUE(fs::is_directory(runtime.ingest()));
}

TEST(ScanIngest, ListsFilesOfAnyNameWithTheirPaths) {
  JobRuntime runtime;
  // Of these names only "empty" starts with 'e', so it alone is written without content: a file of
  // zero bytes must still be listed. The byte \xE9 before a dot is not valid UTF-8, and that name
  // has to come through unchanged.
  for (const char* name : {"A001.MOV", ".hidden", "notes.txt", "caf\xE9.jpg", "empty"}) {
    testing_support::write_file(runtime.ingest() / name, name[0] == 'e' ? "" : "data");
  }
  const ScanResult result = scan_ingest();
  ASSERT_FALSE(result.blocked);
  EXPECT_EQ(names_of(result.files.paths()),
            (std::vector<std::string>{".hidden", "A001.MOV", "caf\xE9.jpg", "empty", "notes.txt"}));
  for (const auto& file : result.files) EXPECT_EQ(file.parent_path(), runtime.ingest());
}

// Each case: what the ingest folder holds, the folders a blocked scan reports
// (none means not blocked), and the files a file list reports.
struct ShapeCase {
  std::string label;
  // A plain function pointer, so the lambdas in the table cannot capture anything; all they work
  // on comes in as the two folders. The second one holds link targets away from the ingest folder.
  void (*populate)(const fs::path& ingest, const fs::path& outside);
  // Compared with the output of names_of, so this list and the next must be written in byte order:
  // ".hidden" would come before "A", and "A" before "a".
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.label; }

class ScanShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ScanShapes, ReportsTheRightShape) {
  JobRuntime runtime;
  const fs::path outside = runtime.root() / "outside";
  fs::create_directories(outside);
  GetParam().populate(runtime.ingest(), outside);

  const ScanResult result = scan_ingest();
  // The table has no field for the blocked state; it follows from the folder list. {"sub"} expects
  // a blocked scan, {} an open one.
  EXPECT_EQ(result.blocked, !GetParam().folders.empty());
  EXPECT_EQ(names_of(result.folders), GetParam().folders);
  EXPECT_EQ(names_of(result.files.paths()), GetParam().files);
}

void touch(const fs::path& path) { testing_support::write_file(path, "x"); }

INSTANTIATE_TEST_SUITE_P(
    Entries, ScanShapes,
    ::testing::Values(ShapeCase{"FilesAndOneFolderBlockWithoutFiles",
                                [](const fs::path& ingest, const fs::path&) {
                                  for (const char* name : {"a.mov", "b.wav", "c.jpg"})
                                    touch(ingest / name);
                                  // No step creates sub beforehand, so writing inner.mov has to
                                  // make it. Neither inner.mov nor the three files beside sub may
                                  // appear in the result.
                                  touch(ingest / "sub" / "inner.mov");
                                },
                                {"sub"},
                                {}},
                      ShapeCase{"EmptySubFolderBlocks",
                                [](const fs::path& ingest, const fs::path&) {
                                  touch(ingest / "a.mov");
                                  // A folder blocks by being there; it needs no content.
                                  fs::create_directory(ingest / "empty");
                                },
                                {"empty"},
                                {}},
                      ShapeCase{"EveryFolderIsListed",
                                [](const fs::path& ingest, const fs::path&) {
                                  fs::create_directory(ingest / "one");
                                  fs::create_directory(ingest / "two");
                                },
                                {"one", "two"},
                                {}},
                      ShapeCase{"LinkToFolderBlocks",
                                [](const fs::path& ingest, const fs::path& outside) {
                                  touch(ingest / "a.mov");
                                  // A link counts as what it points to, so this one blocks like a
                                  // real folder, and it is reported under its own name, not as
                                  // "outside".
                                  fs::create_directory_symlink(outside, ingest / "linked_dir");
                                },
                                {"linked_dir"},
                                {}},
                      ShapeCase{"LinkToFileIsListed",
                                [](const fs::path& ingest, const fs::path& outside) {
                                  touch(outside / "target.mov");
                                  // The list must give link.mov, the entry in the ingest folder,
                                  // and not the name of the target.
                                  fs::create_symlink(outside / "target.mov", ingest / "link.mov");
                                },
                                {},
                                {"link.mov"}},
                      ShapeCase{"DanglingAndLoopingLinksAreIgnored",
                                [](const fs::path& ingest, const fs::path& outside) {
                                  touch(ingest / "a.mov");
                                  fs::create_symlink(outside / "missing", ingest / "dangling");
                                  // This link points to itself, so following it fails with an
                                  // error instead of ending at a missing target as the link above
                                  // does. Neither may block the scan, stop it or show up as a
                                  // file.
                                  fs::create_symlink(ingest / "loop", ingest / "loop");
                                },
                                {},
                                {"a.mov"}},
                      ShapeCase{"FifoAndSocketAreIgnored",
                                [](const fs::path& ingest, const fs::path&) {
                                  touch(ingest / "a.mov");
                                  // A failed ASSERT returns from this lambda only, not from the
                                  // test body, which still goes on to scan. The macro also needs
                                  // the lambda to return void.
                                  ASSERT_EQ(mkfifo((ingest / "pipe").c_str(), 0600), 0);
                                  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                                  ASSERT_GE(fd, 0);
                                  sockaddr_un address{};
                                  address.sun_family = AF_UNIX;
                                  const std::string socket_path = (ingest / "sock").string();
                                  // Strictly less, because the path must leave room for a closing
                                  // NUL. copy does not write one; it comes from the zeroed
                                  // address.
                                  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
                                  socket_path.copy(address.sun_path, socket_path.size());
                                  // bind is what creates the socket's entry in the ingest folder.
                                  // Closing the descriptor does not remove it, so it is still
                                  // there for the scan.
                                  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address),
                                                 sizeof address),
                                            0);
                                  close(fd);
                                },
                                {},
                                {"a.mov"}}),
    [](const auto& info) { return info.param.label; });

// The settings reload cannot re-create 00_INGEST over a file; its failure propagates.
TEST(ScanIngest, ReloadFailurePropagates) {
  JobRuntime runtime;
  // The folder has to go first, or a plain file could not take its path.
  fs::remove_all(runtime.ingest());
  testing_support::write_file(runtime.ingest(), "not a folder");
  EXPECT_THROW(scan_ingest(), fs::filesystem_error);
}

}  // namespace
}  // namespace sorvane
