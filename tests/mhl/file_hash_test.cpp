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

// One buffer read into for file after file: a short file after a long one is
// hashed from its own bytes alone, none of the long one's left in the buffer.
TEST(FileHash, AReusedBufferGivesEachFileItsOwnDigest) {
  TempDir dir;
  const std::string long_file = testing_support::random_bytes(10000, 3);
  const std::string short_file = "short";
  testing::write_file(dir / "long.bin", long_file);
  testing::write_file(dir / "short.bin", short_file);
  testing::write_file(dir / "empty.bin", "");
  std::vector<char> buffer(4096);
  for (const auto& [name, bytes] : {std::pair{"long.bin", long_file},
                                    {"short.bin", short_file},
                                    {"empty.bin", std::string()},
                                    {"long.bin", long_file}}) {
    EXPECT_EQ(hash_file(dir / name, ALL, buffer), hash_file(dir / name, ALL)) << name;
    EXPECT_EQ(hash_file(dir / name, {HashFormat::xxh64}, buffer).at(0),
              hash_bytes(HashFormat::xxh64, bytes))
        << name;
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
