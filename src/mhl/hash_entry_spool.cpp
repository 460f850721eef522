#include "mhl/hash_entry_spool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "fileops/linux_calls.hpp"
#include "mhl/history.hpp"

namespace sorvane::mhl {
namespace {

// Each entry is written as its fields in order: numbers in this machine's byte
// order, texts as their length and bytes. The file never leaves the process.

void put_bytes(std::FILE* file, const void* data, std::size_t size) {
  std::fwrite(data, 1, size, file);
}

template <typename Number>
void put_number(std::FILE* file, Number value) {
  put_bytes(file, &value, sizeof value);
}

void put_text(std::FILE* file, std::string_view text) {
  put_number(file, static_cast<std::uint32_t>(text.size()));
  put_bytes(file, text.data(), text.size());
}

void put_optional_text(std::FILE* file, const std::optional<std::string>& text) {
  put_number(file, static_cast<std::uint8_t>(text.has_value()));
  if (text) put_text(file, *text);
}

// Reads an entry back; false at the end of the file, throws when one is cut short.
class EntryReader {
 public:
  EntryReader(std::FILE* file, const std::filesystem::path& folder)
      : file_(file), folder_(folder) {}

  bool next(HashEntry& entry) {
    std::uint32_t path_size = 0;
    if (std::fread(&path_size, sizeof path_size, 1, file_) != 1) {
      if (std::ferror(file_) != 0) fail();
      return false;
    }
    text_.resize(path_size);
    get_bytes(text_.data(), text_.size());
    entry.path = text_;
    entry.size = get<std::uint64_t>();
    get_optional_text(entry.last_modification_date);
    entry.hashes.resize(get<std::uint32_t>());
    for (HashValue& value : entry.hashes) {
      value.format = static_cast<HashFormat>(get<std::uint8_t>());
      value.action = static_cast<HashAction>(get<std::uint8_t>());
      get_text(value.value);
      get_optional_text(value.hash_date);
    }
    return true;
  }

 private:
  [[noreturn]] void fail() const {
    const int error = std::ferror(file_) != 0 ? errno : EIO;
    throw HistoryError("cannot read back the entries kept in " + folder_.string() + ": " +
                       std::strerror(error != 0 ? error : EIO));
  }

  void get_bytes(void* data, std::size_t size) {
    if (size > 0 && std::fread(data, 1, size, file_) != size) fail();
  }

  template <typename Number>
  Number get() {
    Number value{};
    get_bytes(&value, sizeof value);
    return value;
  }

  void get_text(std::string& text) {
    text.resize(get<std::uint32_t>());
    get_bytes(text.data(), text.size());
  }

  void get_optional_text(std::optional<std::string>& text) {
    if (get<std::uint8_t>() == 0) {
      text.reset();
      return;
    }
    if (!text) text.emplace();
    get_text(*text);
  }

  std::FILE* file_;
  const std::filesystem::path& folder_;
  std::string text_;
};

// A file without a name in folder; where the file system has no unnamed files,
// a named one removed at once.
int open_nameless_file(const std::filesystem::path& folder) {
  const int fd = detail::linux_calls::open_unnamed_file(folder.c_str(), 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = (folder / ".sorvane-entries-XXXXXX").native();
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

// The system's temporary folder when none is given.
std::filesystem::path spool_folder(std::filesystem::path folder) {
  if (!folder.empty()) return folder;
  std::error_code unset;
  folder = std::filesystem::temp_directory_path(unset);
  return unset ? std::filesystem::path("/tmp") : folder;
}

}  // namespace

HashEntrySpool::HashEntrySpool(std::filesystem::path folder)
    : folder_(spool_folder(std::move(folder))) {}
HashEntrySpool::HashEntrySpool(HashEntrySpool&&) noexcept = default;
HashEntrySpool& HashEntrySpool::operator=(HashEntrySpool&&) noexcept = default;
HashEntrySpool::~HashEntrySpool() = default;

void HashEntrySpool::open() {
  const int fd = open_nameless_file(folder_);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  file_.reset(::fdopen(fd, "w+b"));
  if (!file_) {
    error_ = errno;
    ::close(fd);
  }
}

void HashEntrySpool::add(const HashEntry& entry) {
  ++count_;
  if (error_ != 0) return;
  if (!file_) open();
  if (!file_) return;
  std::FILE* file = file_.get();
  put_text(file, entry.path.native());
  put_number(file, entry.size);
  put_optional_text(file, entry.last_modification_date);
  put_number(file, static_cast<std::uint32_t>(entry.hashes.size()));
  for (const HashValue& value : entry.hashes) {
    put_number(file, static_cast<std::uint8_t>(value.format));
    put_number(file, static_cast<std::uint8_t>(value.action));
    put_text(file, value.value);
    put_optional_text(file, value.hash_date);
  }
  if (std::ferror(file) != 0) error_ = errno != 0 ? errno : EIO;
}

void HashEntrySpool::each_entry(const std::function<void(const HashEntry& entry)>& each) const {
  if (error_ != 0) {
    throw HistoryError("cannot keep the generation's entries in " + folder_.string() + ": " +
                       std::strerror(error_));
  }
  if (!file_) return;
  std::FILE* file = file_.get();
  if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    throw HistoryError("cannot keep the generation's entries in " + folder_.string() + ": " +
                       std::strerror(errno));
  }
  EntryReader reader(file, folder_);
  HashEntry entry;
  while (reader.next(entry)) each(entry);
  std::fseek(file, 0, SEEK_END);
}

}  // namespace sorvane::mhl
