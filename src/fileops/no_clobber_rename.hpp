#pragma once

#include <filesystem>

namespace sorvane::detail {

enum class RenameOutcome { renamed, name_taken, cross_device };

// Renames from_name in from_dir_fd to to_name in to_dir_fd unless to_name
// exists (name_taken) or the two lie on different mounts (cross_device). A link
// is renamed as the link itself. from and to name the two for errors.
//
// The strongest way the file system answers for is taken, found out by trying:
// renameat2 with RENAME_NOREPLACE (skipped when use_noreplace is false); else a
// hard link under the new name and the removal of the old one; else (exFAT,
// FAT, most shares) the new name is reserved with an exclusive create, noted in
// the staging journal, and the file is renamed onto that empty reservation. No
// way ever replaces a file someone else put under to_name; the last one holds
// the name empty for the moment between the two calls.
//
// A name the target file system refuses throws FilingError::name_refused.
RenameOutcome rename_no_clobber(int from_dir_fd, const std::filesystem::path& from_name,
                                int to_dir_fd, const std::filesystem::path& to_name,
                                bool use_noreplace, const std::filesystem::path& from,
                                const std::filesystem::path& to);

// Whether errno, for an exclusive create of path in the folder dir_fd (or
// AT_FDCWD), says the name itself is refused.
bool is_refused_name(int err, int dir_fd, const std::filesystem::path& path);

[[noreturn]] void throw_name_refused(const std::filesystem::path& path);

}  // namespace sorvane::detail
