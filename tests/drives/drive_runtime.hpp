#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/batch_check.hpp"
#include "cli/cli_runner.hpp"
#include "support/file_tree.hpp"

namespace sorvane::testing_support {

// A runtime tree at the root of a mounted file system, as a user who keeps it
// on a shuttle drive has it.
struct DriveRuntime {
  explicit DriveRuntime(const std::filesystem::path& mount) : root(mount / "rt") {
    std::filesystem::create_directories(ingest());
  }
  std::filesystem::path ingest() const { return root / "00_INGEST"; }
  std::filesystem::path processed() const { return root / "10_PROCESSED"; }
  std::filesystem::path system_log() const { return root / "90_LOGS/system/system.log"; }
  std::filesystem::path root;
};

// The names a delivery usually holds, each with content of its own.
inline Batch write_usual_batch(const std::filesystem::path& ingest, std::uint64_t seed) {
  const std::vector<std::string> names = {"A001.MOV",  "B002_C003.cr3", "notes.txt",
                                          "look.cube", "take 1.wav",    "photo.JPG"};
  Batch batch;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::filesystem::path file = testing_support::write_file(
        ingest / names[i], random_bytes(20 * KiB + i * 9 * KiB, seed * 100 + i));
    batch.emplace(content_digest(file), names[i]);
  }
  return batch;
}

inline ProcessResult run_job(const DriveRuntime& runtime) {
  return run_cli(runtime.root, {"--cli", "--json"});
}

// Every original of the batch once among the backups and once among the copies;
// anything else in the project (a partial copy, a temporary, an empty
// reservation) fails the test.
inline void expect_filed_once(const DriveRuntime& runtime, const Batch& batch) {
  EXPECT_TRUE(regular_files_under(runtime.ingest()).empty());
  const ProjectFiles project = project_files(runtime.processed());
  for (const auto* files : {&project.copies, &project.backups}) {
    const auto counts = count_originals(*files, batch);
    EXPECT_EQ(counts.size(), batch.size());
    for (const auto& [digest, count] : counts) {
      EXPECT_EQ(count, 1) << batch.at(digest) << " found " << count << " times";
    }
  }
}

}  // namespace sorvane::testing_support
