#pragma once

#include <filesystem>

namespace sorvane::detail {

enum class RenameOutcome { renamed, name_taken, cross_device };

// Renames from_name in from_dir_fd to to_name in to_dir_fd unless to_name
// exists (name_taken) or the two lie on different mounts (cross_device). A link is renamed as the
// link itself. Where the file system rejects RENAME_NOREPLACE (or use_noreplace is false) it links
// the new name and unlinks the old one. from and to name the two for errors.
RenameOutcome rename_no_clobber(int from_dir_fd, const std::filesystem::path& from_name,
                                int to_dir_fd, const std::filesystem::path& to_name,
                                bool use_noreplace, const std::filesystem::path& from,
                                const std::filesystem::path& to);

}  // namespace sorvane::detail
