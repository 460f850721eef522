#pragma once

#include <filesystem>
#include <stop_token>

#include "folders/file_name.hpp"

// Crash-safe, no-clobber file operations of the organising job. A file never
// appears under its final name before it is complete (times and permission bits
// set), and an existing name is never overwritten, even when it appears between
// the check and the write. All failures throw std::system_error or
// std::filesystem::filesystem_error carrying the path.
namespace sorvane {

// Copies source (following a link) into dir under the first free name of the
// "__DUP{n}" rule; returns the final path. A failed or cancelled copy leaves nothing.
std::filesystem::path copy_to_free_name(const std::filesystem::path& source,
                                        const std::filesystem::path& dir, std::stop_token stop = {});

// Moves source (a link stays a link) into dir under the first free name of the
// "__DUP{n}" rule; across file systems it copies, syncs, then deletes the source.
std::filesystem::path move_to_free_name(const std::filesystem::path& source,
                                        const std::filesystem::path& dir, std::stop_token stop = {});

// Copies source over target (replacing it), keeping times and permission bits.
void copy_file_replacing(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace sorvane
