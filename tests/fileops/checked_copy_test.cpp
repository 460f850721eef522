#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "fileops/file_ops.hpp"
#include "fileops/filing_error.hpp"
#include "fileops/prepared_copy.hpp"
#include "folders/file_name.hpp"
#include "support/fast_temp_dir.hpp"
#include "support/file_contents.hpp"
#include "support/forked_child.hpp"
#include "support/temp_dir.hpp"

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using testing_support::FastTempDir;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

using WriteFault = std::function<void(std::span<char> bytes, std::uint64_t offset)>;

// A check whose digest is every byte it was fed, in order: a copy's digest then
// shows exactly what the copy read, holes included. Its fault, when set, spoils
// the bytes on their way to the disk.
class RecordingCheck : public ContentCheck {
 public:
  RecordingCheck() = default;
  explicit RecordingCheck(WriteFault write_fault) : fault(std::move(write_fault)) {}
  void about_to_write(std::span<char> bytes, std::uint64_t offset) noexcept override {
    if (fault) fault(bytes, offset);
  }
  void reset() noexcept override { fed_.clear(); }
  void update(const void* data, std::size_t size) noexcept override {
    fed_.append(static_cast<const char*>(data), size);
  }
  std::string digest() override {
    ++digests_;
    return std::exchange(fed_, {});
  }
  int digests() const { return digests_; }

  WriteFault fault;

 private:
  std::string fed_;
  int digests_ = 0;
};

// 3 MiB with data at 1 MiB and at the last byte, holes elsewhere (where the file
// system has them).
std::string write_sparse_file(const fs::path& path) {
  std::string content(3 << 20, '\0');
  content.replace(1 << 20, 5, "data1");
  content.back() = 'z';
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::pwrite(fd, "data1", 5, 1 << 20), 5);
  EXPECT_EQ(::pwrite(fd, "z", 1, (3 << 20) - 1), 1);
  ::close(fd);
  return content;
}

// A buffer-sized run of bytes that differs from chunk to chunk.
std::string patterned(std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7 + i / 4096) % 251);
  return content;
}

// Flips one bit of the byte at `at` in the file, whichever write carries it.
WriteFault flip_byte_at(std::uint64_t at) {
  return [at](std::span<char> bytes, std::uint64_t offset) {
    if (at >= offset && at < offset + bytes.size()) bytes[at - offset] ^= 0x01;
  };
}

struct CheckedCase {
  const char* name;
  std::function<std::string(const fs::path&)> make;  // writes the source, returns its bytes
};

class CheckedCopy : public ::testing::TestWithParam<CheckedCase> {
 protected:
  TempDir temp_;
  fs::path source_ = temp_ / "clip.mov";
  fs::path target_dir_ = temp_ / "_VIDEOS";
  std::string content_;

  void SetUp() override {
    fs::create_directory(target_dir_);
    content_ = GetParam().make(source_);
  }
};

// The check hears the source's bytes in file order (a hole as its zeros), then the
// copy read back: both give the digest returned, which is the file's content.
TEST_P(CheckedCopy, DigestIsWhatWasReadAndWhatTheCopyHolds) {
  RecordingCheck check;
  const CopiedFile copy =
      copy_to_free_name(source_, target_dir_, dup_names(source_.filename()), {}, {}, {}, &check);
  EXPECT_EQ(check.digests(), 2);
  EXPECT_TRUE(copy.digest == content_);
  EXPECT_TRUE(read_file(copy.path) == content_);
}

// A byte spoiled between the read and the disk: nothing is published, nothing
// left behind, the source untouched.
TEST_P(CheckedCopy, CopySpoiledOnItsWayToDiskIsNeverPublished) {
  if (content_.empty()) GTEST_SKIP() << "no byte to spoil";
  RecordingCheck check(flip_byte_at(content_.size() - 1));
  try {
    copy_to_free_name(source_, target_dir_, dup_names(source_.filename()), {}, {}, {}, &check);
    FAIL() << "a spoiled copy was published";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), FilingError::checksum_mismatch) << error.what();
    EXPECT_EQ(error.code().message(), "checksum_mismatch");
  }
  EXPECT_TRUE(fs::is_empty(target_dir_));
  EXPECT_TRUE(read_file(source_) == content_);
}

// Copied on one thread and named on another, each with its own check: a spoiled
// copy is never named, whether the preparer read it back (a file of one buffer)
// or left that to the publisher (a larger one), and a copy left unread is never
// named without a check.
TEST_P(CheckedCopy, PreparedCopyIsNeverNamedSpoiledOrUnread) {
  if (content_.empty()) GTEST_SKIP() << "no byte to spoil";
  RecordingCheck copying;
  RecordingCheck publishing;
  std::error_code found;
  try {
    std::optional<PreparedCopy> spoiled;
    copying.fault = flip_byte_at(content_.size() - 1);
    spoiled = prepare_copy(source_, target_dir_, {}, {}, &copying);
    publish_copy(std::move(*spoiled), dup_names(source_.filename()), {}, &publishing);
  } catch (const std::system_error& error) {
    found = error.code();
  }
  EXPECT_EQ(found, FilingError::checksum_mismatch);
  EXPECT_TRUE(fs::is_empty(target_dir_));
  copying.fault = {};

  if (content_.size() > (std::size_t{1} << 20)) {
    EXPECT_THROW(publish_copy(prepare_copy(source_, target_dir_, {}, {}, &copying),
                              dup_names(source_.filename())),
                 std::invalid_argument);
    EXPECT_TRUE(fs::is_empty(target_dir_));
  }
  const CopiedFile copy = publish_copy(prepare_copy(source_, target_dir_, {}, {}, &copying),
                                       dup_names(source_.filename()), {}, &publishing);
  EXPECT_TRUE(copy.digest == content_);
  EXPECT_TRUE(read_file(copy.path) == content_);
}

// Across file systems the move's own copy is checked before the source is deleted.
TEST_P(CheckedCopy, MoveAcrossFileSystemsKeepsTheSourceWhenItsCopyIsSpoiled) {
  const FastTempDir other(temp_.path());
  if (content_.empty()) GTEST_SKIP() << "no byte to spoil";
  RecordingCheck check(flip_byte_at(content_.size() - 1));
  EXPECT_THROW(move_to_free_name(source_, other.path(), dup_names(source_.filename()), {}, {},
                                 std::nullopt, {}, &check),
               std::system_error);
  check.fault = {};
  EXPECT_TRUE(fs::is_empty(other.path()));
  ASSERT_TRUE(read_file(source_) == content_);

  const MovedFile moved = move_to_free_name(source_, other.path(), dup_names(source_.filename()),
                                            {}, {}, std::nullopt, {}, &check);
  EXPECT_TRUE(moved.digest == content_);
  EXPECT_FALSE(fs::exists(source_));
}

// One read of the source fills a copy in every folder: the check hears the
// source once (a file with holes once per copy, which keeps its holes), then
// each copy read back on its own: where it is published, but a small file's
// first copy, read back where it is prepared. A byte spoiled on its way spoils every copy, and none
// of them is named.
TEST_P(CheckedCopy, OneReadFillsACopyInEveryFolder) {
  const fs::path mirror_dir = temp_ / "mirror/_VIDEOS";
  fs::create_directories(mirror_dir);
  const std::vector<fs::path> dirs{target_dir_, mirror_dir};
  const bool read_back_where_published = content_.size() > (std::size_t{1} << 20);
  struct stat status {};
  ASSERT_EQ(::stat(source_.c_str(), &status), 0);
  const bool sparse = static_cast<std::uint64_t>(status.st_blocks) * 512 < content_.size();
  RecordingCheck copying;
  RecordingCheck publishing;
  std::vector<PreparedCopy> copies = prepare_copies(source_, dirs, {}, {}, &copying);
  ASSERT_EQ(copies.size(), 2u);
  // A file with holes: a copy of its own each, each read back as one copy is.
  const int read_back_here = read_back_where_published ? 0 : (sparse ? 2 : 1);
  EXPECT_EQ(copying.digests(), (sparse ? 2 : 1) + read_back_here);
  for (PreparedCopy& copy : copies) {
    const CopiedFile named =
        publish_copy(std::move(copy), dup_names(source_.filename()), {}, &publishing);
    EXPECT_TRUE(named.digest == content_);
    EXPECT_TRUE(read_file(named.path) == content_);
  }
  EXPECT_EQ(publishing.digests(), 2 - read_back_here);
  EXPECT_EQ(read_file(mirror_dir / source_.filename()),
            read_file(target_dir_ / source_.filename()));

  if (content_.empty()) return;
  fs::remove(target_dir_ / source_.filename());
  fs::remove(mirror_dir / source_.filename());
  copying.fault = flip_byte_at(content_.size() - 1);
  int named = 0;
  try {
    for (PreparedCopy& copy : prepare_copies(source_, dirs, {}, {}, &copying)) {
      publish_copy(std::move(copy), dup_names(source_.filename()), {}, &publishing);
      ++named;
    }
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), FilingError::checksum_mismatch) << error.what();
  }
  EXPECT_EQ(named, 0);
  EXPECT_TRUE(fs::is_empty(target_dir_));
  EXPECT_TRUE(fs::is_empty(mirror_dir));
}

INSTANTIATE_TEST_SUITE_P(Files, CheckedCopy,
                         ::testing::Values(CheckedCase{"empty",
                                                       [](const fs::path& path) {
                                                         write_file(path, "");
                                                         return std::string();
                                                       }},
                                           CheckedCase{"small",
                                                       [](const fs::path& path) {
                                                         write_file(path, "media-hash-list");
                                                         return std::string("media-hash-list");
                                                       }},
                                           // Longer than the copy buffer: the check spans chunks.
                                           CheckedCase{"several_buffers",
                                                       [](const fs::path& path) {
                                                         const std::string content =
                                                             patterned((5 << 20) / 2 + 3);
                                                         write_file(path, content);
                                                         return content;
                                                       }},
                                           // Longer than a copy read on one thread: its
                                           // chunks are written on a thread of their own.
                                           CheckedCase{"written_beside_its_reading",
                                                       [](const fs::path& path) {
                                                         const std::string content =
                                                             patterned((9 << 20) + 5);
                                                         write_file(path, content);
                                                         return content;
                                                       }},
                                           CheckedCase{"sparse", write_sparse_file}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckedSparseCopy, HolesStayHoles) {
  TempDir temp;
  const fs::path source = temp / "sparse.raw";
  const std::string content = write_sparse_file(source);
  struct stat status {};
  ASSERT_EQ(::stat(source.c_str(), &status), 0);
  if (static_cast<std::uint64_t>(status.st_blocks) * 512 >= content.size()) {
    GTEST_SKIP() << "this file system keeps no holes";
  }
  RecordingCheck check;
  const CopiedFile copy =
      copy_to_free_name(source, temp.path(), dup_names(source.filename()), {}, {}, {}, &check);
  ASSERT_EQ(::stat(copy.path.c_str(), &status), 0);
  EXPECT_LT(static_cast<std::uint64_t>(status.st_blocks) * 512, std::uint64_t{1} << 20);
  EXPECT_TRUE(copy.digest == content);
}

// A large checked copy writes on a thread of its own: what goes wrong there, or a
// stop asked for meanwhile, fails the copy with its cause and leaves nothing, and
// its progress grows to the size.
class CheckedCopyBesideItsWriter : public ::testing::Test {
 protected:
  static constexpr std::size_t SIZE = (12 << 20) + 7;
  TempDir temp_;
  fs::path source_ = temp_ / "clip.mov";
  fs::path target_dir_ = temp_ / "_VIDEOS";
  std::string content_ = patterned(SIZE);

  void SetUp() override {
    fs::create_directory(target_dir_);
    write_file(source_, content_);
  }
};

TEST_F(CheckedCopyBesideItsWriter, AWriteRefusedThereFailsTheCopyAndLeavesNothing) {
  const int status = testing_support::run_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4 << 20, 4 << 20};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 203;
    RecordingCheck check;
    return testing_support::error_number_of([&] {
      copy_to_free_name(source_, target_dir_, dup_names(source_.filename()), {}, {}, {}, &check);
    });
  });
  EXPECT_EQ(status, EFBIG);
  EXPECT_TRUE(fs::is_empty(target_dir_));
  EXPECT_TRUE(read_file(source_) == content_);
}

TEST_F(CheckedCopyBesideItsWriter, ReportsGrowingBytesAndStopsWhenAsked) {
  RecordingCheck check;
  std::vector<std::uint64_t> reports;
  copy_to_free_name(
      source_, target_dir_, dup_names(source_.filename()), {},
      [&](std::uint64_t bytes) { reports.push_back(bytes); }, {}, &check);
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(reports.back(), SIZE);
  fs::remove_all(target_dir_);
  fs::create_directory(target_dir_);

  std::stop_source stop;
  std::error_code found;
  try {
    copy_to_free_name(
        source_, target_dir_, dup_names(source_.filename()), stop.get_token(),
        [&](std::uint64_t bytes) {
          if (bytes >= (2 << 20)) stop.request_stop();
        },
        {}, &check);
  } catch (const std::system_error& error) {
    found = error.code();
  }
  EXPECT_EQ(found, std::errc::operation_canceled);
  EXPECT_TRUE(fs::is_empty(target_dir_));
}

// Without a check the copy takes the file system's fastest way: no digest, and
// the bytes are the source's.
TEST(UncheckedCopy, HasNoDigestAndTheSourceBytes) {
  TempDir temp;
  const fs::path source = temp / "a.txt";
  write_file(source, "abcdef");
  fs::create_directory(temp / "out");
  const CopiedFile copy = copy_to_free_name(source, temp / "out", dup_names(source.filename()));
  EXPECT_TRUE(copy.digest.empty());
  EXPECT_EQ(read_file(copy.path), "abcdef");
}

}  // namespace
}  // namespace sorvane
