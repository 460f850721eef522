#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "folders/file_list.hpp"
#include "folders/job_settings.hpp"

namespace sorvane::detail {

// What a batch asks of its mirror folders.
struct MirrorNeeds {
  const JobPaths& paths;
  std::span<const std::filesystem::path> mirrors;
  const FileList& files;
  std::span<const std::uint64_t> sizes;  // of the files, as measured at the start
};

// Refuses the job (JobRefused with MirrorRefused) for the first mirror folder
// that cannot take the batch, before anything is touched: one that does not
// exist or is no folder, lies inside the runtime tree or is named twice, cannot
// be written, or lacks the room for the batch's copies (added up per file
// system with the other destinations on it). The system log says which and why.
void require_usable_mirrors(const MirrorNeeds& needs);

}  // namespace sorvane::detail
