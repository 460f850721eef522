/*
 * Checks that hashing a file through buffered reads gives the digests its bytes have in memory.
 * Apart from the missing-file case, the tests write files into a temporary folder and compare
 * hash_file or hash_open_file with hash_bytes, with each other or with a fixed digest. A caller
 * can lend the buffer and, with an open descriptor, the size it already knows; the descriptor
 * stays the caller's to close.
 */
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
  // 3 MiB plus 17 bytes: the odd tail makes the last read a partial one, so a digest over a full
  // last block would differ.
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
  // The order matters: 10000 bytes fill the 4096-byte buffer, then files of 5 and 0 bytes follow
  // while old bytes still lie in it. The long file comes back last to show that a short or empty
  // one leaves nothing behind either.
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
  // Starting at offset 3 tells the two promises apart: hashing from there would cover only two of
  // the five bytes, and the second lseek, which moves nothing, shows where hashing left the
  // offset.
  ASSERT_EQ(::lseek(fd, 3, SEEK_SET), 3);
  EXPECT_EQ(hash_open_file(fd, {HashFormat::xxh64}, "clip.mov").at(0).hex(), "0ea03b369a463d9d");
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 3);
  ::close(fd);
}

// The size fstat gave lets a short read end the file; whatever the file became
// after that fstat, every byte it holds is read, and none twice.
TEST(FileHash, AFileOfAKnownSizeIsReadToItsEndWhateverItBecameSince) {
  struct Case {
    const char* what;
    std::size_t bytes;
    std::uint64_t size_given;
  };
  // With a 4096-byte buffer, 10000 bytes take reads of 4096, 4096 and 1808, while 8192 end exactly
  // on a full read, so no short read marks the end.
  const std::vector<Case> cases = {
      {"as given, in one read", 3000, 3000},
      {"as given, in three reads", 10000, 10000},
      {"as given, a multiple of the buffer", 8192, 8192},
      {"empty", 0, 0},
      {"grown within one read", 3000, 1000},
      {"grown past the buffer", 10000, 5000},
      {"grown from nothing", 5000, 0},
      {"shrunk", 3000, 10000},
  };
  TempDir dir;
  std::vector<char> buffer(4096);
  for (const Case& c : cases) {
    const std::string bytes = testing_support::random_bytes(c.bytes, c.bytes);
    testing::write_file(dir / "clip.mov", bytes);
    const int fd = ::open((dir / "clip.mov").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(hash_open_file(fd, ALL, "clip.mov", buffer, c.size_given),
              hash_file(dir / "clip.mov", ALL))
        << c.what;
    EXPECT_EQ(hash_open_file(fd, {HashFormat::xxh64}, "clip.mov", buffer, c.size_given).at(0),
              hash_bytes(HashFormat::xxh64, bytes))
        << c.what;
    ::close(fd);
  }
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
