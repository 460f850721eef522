#pragma once

#include <filesystem>
#include <optional>

namespace sorvane::detail {

// Whether the file system holding path (a file, or the folder it would be in)
// keeps a file's inode number for as long as the file lives. A FUSE file
// system does not promise it: a share mounted with sshfs numbers names, not
// files (a link's new name gets another number, and a name may be given a new
// one once the kernel forgot it), and the numbers of any FUSE driver may change
// with each mount. Answers true when the file system cannot be told. Asked of
// a file (not a mount point); the answer for its folder is kept until
// forget_file_systems().
bool inode_numbers_kept(const std::filesystem::path& path);

// Forgets the answers kept: the folders asked about may lie on other file
// systems now (a job starts; a drive was mounted again).
void forget_file_systems();

// The same for the file system of an open folder.
bool inode_numbers_kept(int dir_fd);

// Whether what is written to the file open on fd may be lost when the process
// that serves its file system dies, unless the file is flushed: a FUSE driver
// keeps a file's size and place on the drive in its own memory until then, and
// a drive pulled (its driver killed) leaves the file empty. The notes a next
// job recovers from are flushed after each entry there.
bool held_by_driver(int fd);

}  // namespace sorvane::detail
