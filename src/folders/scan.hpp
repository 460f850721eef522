#pragma once

#include <filesystem>
#include <vector>

#include "folders/file_list.hpp"

namespace sorvane {

// Either the ingest folder's files (listing order) or, when any sub-folder (or a
// link to one) is present, the blocked shape listing every such folder.
struct ScanResult {
  bool blocked = false;
  FileList files;
  std::vector<std::filesystem::path> folders;
};

// Reloads settings, then lists the job module's ingest folder once.
ScanResult scan_ingest();

// Lists this ingest folder once; reads no settings.
ScanResult scan_ingest_folder(const std::filesystem::path& ingest);

}  // namespace sorvane
