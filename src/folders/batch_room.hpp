#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "folders/file_list.hpp"
#include "folders/job_outcome.hpp"
#include "folders/job_settings.hpp"

namespace sorvane {

namespace detail {

// A batch's files take their sizes, each rounded up to the target's allocation
// unit, once for the category copies, and once more for the backups when
// 00_INGEST lies on another file system (a backup made by a rename takes no
// room); and a small margin for the job logs and the history. Free is what this
// process may still write there. sizes are the files' sizes, following links
// (measure_file_sizes()).
BatchRoom measure_batch_room(const FileList& files, std::span<const std::uint64_t> sizes,
                             const std::filesystem::path& ingest_dir,
                             const std::filesystem::path& processed_dir);

// The same rule for a mirror folder, which holds the category copies only.
BatchRoom measure_mirror_room(std::span<const std::uint64_t> sizes, std::size_t files,
                              const std::filesystem::path& mirror);

// Writes "JOB_REFUSED reason=not_enough_room ..." into the system log and
// throws JobRefused with NotEnoughRoom when the batch does not fit.
void require_batch_room(const JobPaths& paths, const FileList& files,
                        std::span<const std::uint64_t> sizes);

}  // namespace detail
}  // namespace sorvane
