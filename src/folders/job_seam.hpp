#pragma once

#include <filesystem>
#include <functional>

namespace sorvane::detail {

// Called by the job between a file's category copy and its move into the
// backup, with the ingest file's path; tests change the file there. Unset in
// the program. Set it only while no job runs.
using BetweenCopyAndMove = std::function<void(const std::filesystem::path& ingest_file)>;
void set_between_copy_and_move(BetweenCopyAndMove hook);

}  // namespace sorvane::detail
