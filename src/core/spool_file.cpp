#include "core/spool_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

namespace sorvane {
namespace {

constexpr std::size_t SPOOL_BUFFER_SIZE = std::size_t{64} << 10;

std::filesystem::path folder_or_temporary(std::filesystem::path folder) {
  if (!folder.empty()) return folder;
  std::error_code unset;
  folder = std::filesystem::temp_directory_path(unset);
  return unset ? std::filesystem::path("/tmp") : folder;
}

// A file without a name in folder (O_TMPFILE); where the file system has no
// unnamed files, a named one removed at once.
int open_nameless_file(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = (folder / ".sorvane-spool-XXXXXX").native();
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

[[noreturn]] void fail_with(int error, const std::filesystem::path& folder) {
  throw std::system_error(error != 0 ? error : EIO, std::generic_category(),
                          "cannot keep the job's records in " + folder.string());
}

}  // namespace

SpoolFile::SpoolFile(std::filesystem::path folder)
    : folder_(folder_or_temporary(std::move(folder))) {}
SpoolFile::SpoolFile(SpoolFile&&) noexcept = default;
SpoolFile& SpoolFile::operator=(SpoolFile&&) noexcept = default;
SpoolFile::~SpoolFile() = default;

void SpoolFile::open() {
  const int fd = open_nameless_file(folder_);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  file_.reset(::fdopen(fd, "w+b"));
  if (!file_) {
    error_ = errno;
    ::close(fd);
    return;
  }
  // A batch of 100,000 files spools tens of megabytes: a buffer larger than
  // stdio's page-sized one saves a system call for every few records. One
  // thread at a time uses a spool, so its records are read and written
  // without stdio's lock (the _unlocked calls below).
  buffer_ = std::make_unique<char[]>(SPOOL_BUFFER_SIZE);
  std::setvbuf(file_.get(), buffer_.get(), _IOFBF, SPOOL_BUFFER_SIZE);
}

void SpoolFile::put(const void* data, std::size_t size) {
  if (error_ != 0) return;
  if (!file_) open();
  if (!file_) return;
  if (std::exchange(reading_, false) && std::fseek(file_.get(), 0, SEEK_END) != 0) {
    error_ = errno != 0 ? errno : EIO;
    return;
  }
  if (size > 0 && ::fwrite_unlocked(data, 1, size, file_.get()) != size) {
    error_ = errno != 0 ? errno : EIO;
  }
}

void SpoolFile::put_text(std::string_view text) {
  put_number(static_cast<std::uint32_t>(text.size()));
  put(text.data(), text.size());
}

SpoolFile::Reader SpoolFile::read() const {
  if (error_ != 0) fail_with(error_, folder_);
  std::FILE* file = file_.get();
  if (file != nullptr) {
    reading_ = true;
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) fail_with(errno, folder_);
  }
  return Reader(file, folder_);
}

bool SpoolFile::Reader::more() {
  if (file_ == nullptr) return false;
  const int next = ::getc_unlocked(file_);
  if (next == EOF) {
    if (std::ferror(file_) != 0) fail();
    return false;
  }
  std::ungetc(next, file_);
  return true;
}

void SpoolFile::Reader::get(void* data, std::size_t size) {
  if (size > 0 && (file_ == nullptr || ::fread_unlocked(data, 1, size, file_) != size)) fail();
}

void SpoolFile::Reader::get_text(std::string& text) {
  text.resize(get_number<std::uint32_t>());
  get(text.data(), text.size());
}

void SpoolFile::Reader::fail() const {
  fail_with(file_ != nullptr && std::ferror(file_) != 0 ? errno : EIO, folder_);
}

}  // namespace sorvane
