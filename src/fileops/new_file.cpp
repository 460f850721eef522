/*
 * Writes content the program holds or produces into a staged file, which gets its name only once
 * it is complete. Both ways in share the same order: fill() writes, sets the permission bits and
 * flushes, the staged file is published under a free candidate or over the target, and last the
 * folder is flushed so that the new entry is durable too.
 */
#include "fileops/new_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fileops/folder_handle.hpp"
#include "fileops/free_name.hpp"
#include "fileops/staged_file.hpp"
#include "fileops/sys_error.hpp"

namespace sorvane {
namespace {

void write_all(int fd, std::string_view bytes, const std::filesystem::path& target) {
  // write may take fewer bytes than asked, so the loop goes on with the rest.
  while (!bytes.empty()) {
    const ssize_t written =
        detail::retry_on_eintr([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (written < 0) detail::throw_errno(errno, "cannot write", target);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Writes the content, sets the permission bits and flushes: the file is then
// ready for its name. Small pieces are gathered into writes of a mebibyte.
void fill(detail::StagedFile& staged, const FileContent& content,
          std::filesystem::perms permissions, const std::filesystem::path& target) {
  constexpr std::size_t WRITE_SIZE = std::size_t{1} << 20;
  std::string gathered;
  content([&](std::string_view piece) {
    // With 700 KiB gathered, a piece of 400 KiB would pass the limit: the 700 KiB go out first and
    // the piece starts the next batch.
    if (gathered.size() + piece.size() > WRITE_SIZE) {
      write_all(staged.fd(), gathered, target);
      gathered.clear();
    }
    // Nothing is left gathered here, since even one byte plus a full mebibyte passes the limit
    // above, so a large piece written directly keeps its place in the order.
    if (piece.size() >= WRITE_SIZE) {
      write_all(staged.fd(), piece, target);
    } else {
      gathered += piece;
    }
  });
  write_all(staged.fd(), gathered, target);
  // Set before the flush, so that the flush covers the bits as well.
  staged.set_mode(static_cast<mode_t>(permissions));
  staged.sync();
}

// The view is captured, not the bytes: they must outlive the returned function.
FileContent whole(std::string_view bytes) {
  return [bytes](const std::function<void(std::string_view)>& write) { write(bytes); };
}

void sync_folder_of(const std::filesystem::path& dir) {
  const detail::UniqueFd folder = detail::open_folder(dir);
  detail::sync_folder(folder.get(), dir);
}

}  // namespace

std::filesystem::path write_new_file(const std::filesystem::path& dir, std::string_view bytes,
                                     std::filesystem::perms permissions,
                                     const NameCandidates& names) {
  return write_new_file(dir, whole(bytes), permissions, names);
}

std::filesystem::path write_new_file(const std::filesystem::path& dir, const FileContent& content,
                                     std::filesystem::perms permissions,
                                     const NameCandidates& names) {
  detail::StagedFile staged(dir, detail::StagingMode::unnamed_first, /*rename_noreplace=*/true);
  // This name serves error messages only; the claim below asks for attempt 0 again.
  fill(staged, content, permissions, dir / names(0));
  const std::filesystem::path name = detail::claim_free_name(
      names, {},
      [&](const std::filesystem::path& candidate) { return staged.publish_no_clobber(candidate); });
  sync_folder_of(dir);
  return dir / name;
}

void write_file_replacing(const std::filesystem::path& target, std::string_view bytes,
                          std::filesystem::perms permissions) {
  const std::filesystem::path dir = target.parent_path();
  // Only a rename can replace a file, and a rename needs a source name, which an unnamed file
  // lacks.
  detail::StagedFile staged(dir, detail::StagingMode::named_only, /*rename_noreplace=*/true);
  fill(staged, whole(bytes), permissions, target);
  staged.publish_replacing(target.filename());
  sync_folder_of(dir);
}

}  // namespace sorvane
