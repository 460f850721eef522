#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/file_tree.hpp"
#include "support/temp_runtime.hpp"

namespace sorvane::testing_support {

inline constexpr std::size_t KiB = 1024;
inline constexpr std::size_t MiB = 1024 * KiB;

// The originals of a batch, by content: digest -> file name.
using Batch = std::map<std::uint64_t, std::string>;

// count files of distinct content, sizes spread from min_size to max_size, in dir.
inline Batch write_distinct_batch(const std::filesystem::path& dir, std::size_t count,
                                  std::size_t min_size, std::size_t max_size) {
  const std::string pool = random_bytes(max_size + count * 4099, 20240501);
  Batch batch;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t size = min_size + (max_size - min_size) * ((i * 7) % count) / count;
    const std::string name = "clip_" + std::to_string(100 + i) + ".mov";
    const std::string header = "file " + std::to_string(i) + "\n";
    const auto path = testing_support::write_file(
        dir / name, header + pool.substr(i * 4099, size - header.size()));
    batch.emplace(content_digest(path), name);
  }
  return batch;
}

// Whether name is original or one of its "__DUP{n}" variants.
inline bool is_name_or_dup(const std::string& name, const std::string& original) {
  const auto dot = original.rfind('.');
  const std::string stem = original.substr(0, dot);
  const std::string extension = original.substr(dot);
  static const std::regex dup_number("__DUP[1-9][0-9]*");
  return name == original ||
         (name.size() > original.size() && name.rfind(stem, 0) == 0 && name.ends_with(extension) &&
          std::regex_match(name.substr(stem.size(), name.size() - original.size()), dup_number));
}

// How many times each original is found among files (keyed by digest), failing the
// test for any file that is not byte-identical to an original under its own name
// (a partial copy or a stray temporary file).
inline std::map<std::uint64_t, int> count_originals(const std::vector<std::filesystem::path>& files,
                                                    const Batch& batch) {
  std::map<std::uint64_t, int> counts;
  for (const auto& file : files) {
    const auto found = batch.find(content_digest(file));
    if (found == batch.end()) {
      ADD_FAILURE() << "not an original (partial or stray): " << file;
      continue;
    }
    EXPECT_TRUE(is_name_or_dup(file.filename().string(), found->second))
        << file << " holds " << found->second;
    ++counts[found->first];
  }
  return counts;
}

// Files of every project folder except their logs and their history (ascmhl/), split into
// backups and category copies.
struct ProjectFiles {
  std::vector<std::filesystem::path> backups;
  std::vector<std::filesystem::path> copies;
};

inline ProjectFiles project_files(const std::filesystem::path& processed) {
  ProjectFiles found;
  for (const auto& file : regular_files_under(processed)) {
    const std::string folder = file.parent_path().filename().string();
    if (folder == "logs" || folder == "ascmhl") continue;
    (folder == "__FILES_BACKUP" ? found.backups : found.copies).push_back(file);
  }
  return found;
}

// After a job was stopped at any point: every original exactly once in 00_INGEST or
// a backup folder, and nothing in a project folder that is not a whole original.
inline void expect_batch_consistent(const std::filesystem::path& ingest,
                                    const std::filesystem::path& processed, const Batch& batch) {
  std::vector<std::filesystem::path> held = regular_files_under(ingest);
  const ProjectFiles project = project_files(processed);
  held.insert(held.end(), project.backups.begin(), project.backups.end());
  EXPECT_EQ(held.size(), batch.size());
  for (const auto& [digest, count] : count_originals(held, batch)) {
    EXPECT_EQ(count, 1) << batch.at(digest) << " held " << count << " times";
  }
  count_originals(project.copies, batch);
}

// After a rerun: 00_INGEST is empty, every original is in a backup folder once
// and has exactly one category copy.
inline void expect_filed_once(const TempRuntime& runtime, const Batch& batch) {
  EXPECT_TRUE(std::filesystem::is_empty(runtime.ingest()));
  expect_batch_consistent(runtime.ingest(), runtime.processed(), batch);
  const auto copies = count_originals(project_files(runtime.processed()).copies, batch);
  EXPECT_EQ(copies.size(), batch.size()) << "every original has a category copy";
  for (const auto& [digest, count] : copies) {
    EXPECT_EQ(count, 1) << batch.at(digest) << " copied " << count << " times";
  }
}

}  // namespace sorvane::testing_support
