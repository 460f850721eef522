#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string_view>

namespace sorvane::mhl {

// Hands each regular file under folder to each, with its path relative to folder,
// as a verification finds them: names the history leaves out (and what is inside
// them) and links skipped, in the order of the folders' listings. Folders it cannot
// read are passed over; the walk ends early when each returns false.
using EachProjectFile =
    std::function<bool(const std::filesystem::directory_entry& file, std::string_view relative)>;
void each_project_file(const std::filesystem::path& folder, const EachProjectFile& each);

// Looks up every file each_project_file() finds: its folder's listing and its
// own entry, never its bytes, so that opening the files afterwards finds both in
// the kernel's caches instead of waiting for the disk. Returns how many files it
// looked up; ends early once stop is requested.
std::size_t look_up_every_file(const std::filesystem::path& folder, const std::stop_token& stop);

}  // namespace sorvane::mhl
