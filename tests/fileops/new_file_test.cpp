/*
 * Exercises write_new_file, which puts text under the first free name of a candidate sequence, and
 * write_file_replacing, which puts it in place of an existing file. Both tests list the whole
 * folder afterwards, so a leftover of an unfinished write would show as an extra name. The failure
 * case runs in a child with a tiny tmpfs on its folder and hands back its verdict as a status.
 */
#include "fileops/new_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "support/file_contents.hpp"
#include "support/forked_child.hpp"
#include "support/temp_dir.hpp"

namespace sorvane {
namespace {

using std::filesystem::perms;
using testing_support::read_file;
using testing_support::TempDir;

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so the comparisons with fixed lists need this sort.
  std::ranges::sort(names);
  return names;
}

NameCandidates numbered() {
  // Attempt 0 gives "1.mhl" and attempt 1 gives "2.mhl", so with "1.mhl" taken the second attempt
  // wins.
  return [](std::size_t attempt) { return std::to_string(attempt + 1) + ".mhl"; };
}

TEST(NewFile, TakesTheFirstFreeNameCompleteWithItsPermissions) {
  TempDir dir;
  std::ofstream(dir / "1.mhl") << "first";
  const auto written = write_new_file(dir.path(), "second", perms::owner_read, numbered());
  EXPECT_EQ(written, dir / "2.mhl");
  EXPECT_EQ(read_file(written), "second");
  EXPECT_EQ(read_file(dir / "1.mhl"), "first");
  EXPECT_EQ(std::filesystem::status(written).permissions(), perms::owner_read);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"1.mhl", "2.mhl"}));

  write_file_replacing(dir / "1.mhl", "replaced", perms::owner_read | perms::owner_write);
  EXPECT_EQ(read_file(dir / "1.mhl"), "replaced");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"1.mhl", "2.mhl"}));
}

// A file system too small for the bytes: the error says so and nothing is left,
// and the file that was to be replaced keeps its content.
TEST(NewFile, AFailedWriteLeavesNothingAndReplacesNothing) {
  TempDir dir;
  const int status = testing_support::run_in_child([&] {
    testing_support::mount_private_tmpfs(dir.path(), "64k");
    std::ofstream(dir / "kept.xml") << "kept";
    // 1 MiB, sixteen times what the 64k mount can hold.
    const std::string big(1 << 20, 'x');
    const int new_error = testing_support::error_number_of(
        [&] { write_new_file(dir.path(), big, perms::owner_read, numbered()); });
    const int replace_error = testing_support::error_number_of(
        [&] { write_file_replacing(dir / "kept.xml", big, perms::owner_read); });
    const bool clean = names_in(dir.path()) == std::vector<std::string>{"kept.xml"} &&
                       read_file(dir / "kept.xml") == "kept";
    // A gtest failure inside the child would not reach the parent, so the checks are folded into
    // the status.
    return new_error == ENOSPC && replace_error == ENOSPC && clean ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace sorvane
