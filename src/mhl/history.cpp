#include "mhl/history.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include "mhl/c4_id.hpp"
#include "mhl/date_time.hpp"
#include "mhl/ignore_patterns.hpp"

namespace sorvane::mhl {
namespace {

constexpr int MAX_NAME_ATTEMPTS = 1000;

[[noreturn]] void fail_errno(int error, const std::string& what,
                             const std::filesystem::path& path) {
  throw HistoryError(what + " " + path.string() + ": " + std::strerror(error));
}

// A temporary file in a folder, removed by the destructor unless published.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& folder) {
    std::string pattern = (folder / ".ascmhl-tmp-XXXXXX").string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) fail_errno(errno, "cannot create a temporary file in", folder);
    path_ = pattern;
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!published_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes the bytes, sets the permission bits, flushes to disk and closes.
  void write_and_close(std::string_view bytes, mode_t mode) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) fail_errno(errno, "cannot write", path_);
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fchmod(fd_, mode) != 0) fail_errno(errno, "cannot set the permissions of", path_);
    if (::fsync(fd_) != 0) fail_errno(errno, "cannot flush", path_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail_errno(errno, "cannot close", path_);
  }

  void mark_published() { published_ = true; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool published_ = false;
};

// Gives the temporary file its final name unless that name exists.
bool publish_no_clobber(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) fail_errno(errno, "cannot publish", to);
  // A file system without RENAME_NOREPLACE: a hard link never replaces either.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
    fail_errno(errno, "cannot publish", to);
  // Nor hard links (exFAT, FAT): the name is reserved by an exclusive create,
  // and the finished file renamed onto that empty reservation.
  const int reserved = ::open(to.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (reserved < 0) {
    if (errno == EEXIST) return false;
    fail_errno(errno, "cannot publish", to);
  }
  ::close(reserved);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    fail_errno(error, "cannot publish", to);
  }
  return true;
}

// The number a generation file name starts with (0 when it has none).
unsigned leading_number(const std::string& name) {
  unsigned number = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (error != std::errc() || end == name.data() || *end != '_') return 0;
  return number;
}

// The generation files in ascmhl/ by their number.
std::map<unsigned, std::string> generation_files(const std::filesystem::path& folder) {
  std::map<unsigned, std::string> files;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    const unsigned number = leading_number(name);
    if (name.ends_with(".mhl") && number > 0) files.emplace(number, name);
  }
  return files;
}

// Generations published after the chain's last one (by a run stopped before it
// replaced the chain, or by another process meanwhile) are complete files: they
// join the chain in their order, as long as the numbers follow without a gap.
void add_unlisted_generations(const std::filesystem::path& folder, std::vector<ChainEntry>& chain) {
  const std::map<unsigned, std::string> files = generation_files(folder);
  for (auto number = static_cast<unsigned>(chain.size()) + 1;; ++number) {
    const auto found = files.find(number);
    if (found == files.end()) return;
    chain.push_back({number, found->second, c4_id_of_file(folder / found->second)});
  }
}

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::filesystem::path history_folder(const std::filesystem::path& project) {
  return project / HISTORY_FOLDER;
}

std::filesystem::path chain_file(const std::filesystem::path& project) {
  return history_folder(project) / CHAIN_FILE_NAME;
}

std::string generation_file_name(unsigned sequence_number, const std::string& project_name,
                                 std::time_t start) {
  std::string number = std::to_string(sequence_number);
  if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
  const std::string stamp = utc_file_stamp(start);
  // A project folder's name may take up to 255 bytes itself: its part of the file
  // name is cut (never inside a UTF-8 sequence) so the whole still fits NAME_MAX.
  const std::size_t room = NAME_MAX - (number.size() + 1 + 1 + stamp.size() + 4);
  std::string name_part = project_name;
  if (name_part.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name_part[cut]) & 0xC0) == 0x80) --cut;
    name_part.resize(cut);
  }
  return number + "_" + name_part + "_" + stamp + ".mhl";
}

std::string project_folder_name(const std::filesystem::path& project) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::weakly_canonical(project, ignored);
  if (ignored) absolute = std::filesystem::absolute(project);
  if (!absolute.has_filename()) absolute = absolute.parent_path();
  return absolute.filename().string();
}

std::string read_whole_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail_errno(errno, "cannot open", file);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) fail_errno(errno, "cannot read", file);
  return bytes;
}

std::vector<ChainEntry> read_chain(const std::filesystem::path& project) {
  const std::filesystem::path file = chain_file(project);
  std::error_code missing;
  if (!std::filesystem::exists(file, missing)) return {};
  try {
    return read_chain_xml(read_whole_file(file));
  } catch (const ChainFormatError& error) {
    throw HistoryError("invalid chain " + file.string() + ": " + error.what());
  }
}

WrittenGeneration write_next_generation(const std::filesystem::path& project,
                                        const Generation& generation, std::time_t start) {
  const std::filesystem::path folder = history_folder(project);
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    fail_errno(errno, "cannot create", folder);
  }
  std::vector<ChainEntry> chain = read_chain(project);
  const std::string bytes = generation_xml(generation);
  const std::string name_of_project = project_folder_name(project);

  TemporaryFile temporary(folder);
  temporary.write_and_close(bytes, 0444);
  const std::map<unsigned, std::string> taken = generation_files(folder);
  unsigned number = std::max(chain.empty() ? 0u : chain.back().sequence_number,
                             taken.empty() ? 0u : taken.rbegin()->first);
  WrittenGeneration written;
  for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS && written.path.empty(); ++attempt) {
    ++number;
    const std::filesystem::path target =
        folder / generation_file_name(number, name_of_project, start);
    if (publish_no_clobber(temporary.path(), target)) {
      temporary.mark_published();
      written = {target, number, c4_id_of_bytes(bytes)};
    }
  }
  if (written.path.empty()) throw HistoryError("no free generation name in " + folder.string());

  chain = read_chain(project);
  add_unlisted_generations(folder, chain);
  if (chain.empty() || chain.back().sequence_number < written.sequence_number) {
    throw HistoryError("generation " + written.path.string() +
                       " does not follow the chain without a gap; chain left unchanged");
  }
  TemporaryFile chain_temporary(folder);
  chain_temporary.write_and_close(chain_xml(chain), 0644);
  const std::filesystem::path target = chain_file(project);
  if (::rename(chain_temporary.path().c_str(), target.c_str()) != 0) {
    fail_errno(errno, "cannot replace", target);
  }
  chain_temporary.mark_published();
  sync_folder(folder);
  return written;
}

}  // namespace sorvane::mhl
