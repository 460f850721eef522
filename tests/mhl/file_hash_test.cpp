#include "mhl/file_hash.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <system_error>

#include "mhl/hasher.hpp"
#include "mhl_fixture.hpp"
#include "support/file_tree.hpp"

namespace sorvane::mhl {
namespace {

using testing_support::TempDir;

const std::vector<HashFormat> ALL = {HashFormat::xxh64, HashFormat::xxh3, HashFormat::xxh128,
                                     HashFormat::md5,   HashFormat::sha1, HashFormat::c4};

TEST(FileHash, OneReadGivesEveryFormatOfAFileLargerThanTheBuffer) {
  TempDir dir;
  const std::string bytes = testing_support::random_bytes((3 << 20) + 17, 9);
  testing::write_file(dir / "big.bin", bytes);
  const std::vector<Digest> digests = hash_file(dir / "big.bin", ALL);
  ASSERT_EQ(digests.size(), ALL.size());
  for (std::size_t i = 0; i < ALL.size(); ++i) {
    EXPECT_EQ(digests[i], hash_bytes(ALL[i], bytes)) << element_name(ALL[i]);
  }
}

TEST(FileHash, AnOpenFileIsReadFromItsStartAndKeepsItsOffset) {
  TempDir dir;
  testing::write_file(dir / "clip.mov", "abcd\n");
  const int fd = ::open((dir / "clip.mov").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 3, SEEK_SET), 3);
  EXPECT_EQ(hash_open_file(fd, {HashFormat::xxh64}, "clip.mov").at(0).hex(), "0ea03b369a463d9d");
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 3);
  ::close(fd);
}

TEST(FileHash, AMissingFileIsAnErrorNamingIt) {
  TempDir dir;
  try {
    hash_file(dir / "gone.mov", {HashFormat::xxh64});
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::string(error.what()).find("gone.mov"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace sorvane::mhl
