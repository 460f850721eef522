#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stop_token>

// Crash-safe, no-clobber file operations. A file never appears under its final
// name before it is complete (times and permission bits set), and an existing
// name is never overwritten, even when it appears between the check and the
// write: the kernel refuses the name and the caller's next candidate is tried.
// All failures throw std::filesystem::filesystem_error carrying the path(s) and
// the errno value as a generic error code; a stop request throws
// std::errc::operation_canceled. Either way nothing is left behind but what the
// function says.
namespace sorvane {

// The names to try for a new file, in order: attempt 0 is the first choice, and
// each name found taken asks for the next attempt. The sequence must not end.
using NameCandidates = std::function<std::filesystem::path(std::size_t attempt)>;

// Copies source (following a link) into dir under the first free candidate name
// and returns the final path. The copy keeps the access and modification times
// (nanoseconds) and the permission bits; set-id bits are dropped, as the copy
// belongs to whoever runs it. A stop request is honoured inside a long copy. A
// source written to, truncated or otherwise changed while it is read gives no
// copy (device_or_resource_busy). A failed or cancelled copy leaves nothing.
// The copy is not flushed to disk: the caller keeps the source.
std::filesystem::path copy_to_free_name(const std::filesystem::path& source,
                                        const std::filesystem::path& dir,
                                        const NameCandidates& names, std::stop_token stop = {});

// Moves source into dir under the first free candidate name and returns the
// final path; a link is moved as the link itself. Within one file system this
// is a rename. Across file systems the file is copied (times, permission bits,
// and owner and set-id bits where allowed), flushed with its folder, and only
// then is the source deleted; a link is recreated with the same target. A
// source changed while it is read gives no copy, and one changed after that is
// not deleted (both device_or_resource_busy); neither is a source that cannot
// be deleted. The copy stays in those last two cases.
std::filesystem::path move_to_free_name(const std::filesystem::path& source,
                                        const std::filesystem::path& dir,
                                        const NameCandidates& names, std::stop_token stop = {});

// Copies source over target (replacing it), keeping times and permission bits.
// The new content replaces the old in one rename: a failure leaves target as it
// was. Not flushed to disk: the source stays.
void copy_file_replacing(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace sorvane
