#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace sorvane {

// The statuses of a job (and of a dry run) whose scan leaves nothing to file.
inline constexpr std::string_view INGEST_FOLDERS_BLOCKED = "INGEST_FOLDERS_BLOCKED";
inline constexpr std::string_view NOFILES = "NOFILES";

// Either the ingest folder's files (listing order) or, when any sub-folder (or a
// link to one) is present, the blocked shape listing every such folder.
struct ScanResult {
  bool blocked = false;
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> folders;
};

// Reloads settings, then lists the job module's ingest folder once.
ScanResult scan_ingest();

}  // namespace sorvane
