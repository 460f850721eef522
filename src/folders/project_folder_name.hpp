#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace sorvane {

// Raised when two tags cannot name a project folder; what() names the cause.
struct ProjectFolderNameRefused : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The project folder's name, "{client}_{project}_{stamp}", as the job creates it
// and as the window's preview and the launcher's dry run announce it. Each tag is
// trimmed, and "CLIENT" / "PROJECT" stand in for an empty one. Throws
// ProjectFolderNameRefused when a tag holds '/' or NUL, or when the name passes
// the 255 bytes a folder name may hold.
std::string project_folder_name(std::string_view client_tag, std::string_view project_tag,
                                std::string_view stamp);

}  // namespace sorvane
