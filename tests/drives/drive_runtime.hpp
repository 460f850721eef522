#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "cli/batch_check.hpp"
#include "cli/cli_runner.hpp"
#include "cli/preloaded_runtime.hpp"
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
  // What a FUSE driver pulled while a removed original was still open left
  // (".fuse_hidden…") is no original: the job does not file it.
  for (const std::filesystem::path& file : regular_files_under(runtime.ingest())) {
    EXPECT_TRUE(file.filename().string().starts_with(".fuse_hidden"))
        << "left in 00_INGEST: " << file;
  }
  const ProjectFiles project = project_files(runtime.processed());
  for (const auto* files : {&project.copies, &project.backups}) {
    const auto counts = count_originals(*files, batch);
    EXPECT_EQ(counts.size(), batch.size());
    for (const auto& [digest, count] : counts) {
      EXPECT_EQ(count, 1) << batch.at(digest) << " found " << count << " times";
    }
  }
}

// A batch with the usual names is filed whole and verifies; a second batch of
// the same names gets "__DUP" names, overwriting nothing.
inline void files_batches_with_dup_names(const std::filesystem::path& mount) {
  const DriveRuntime runtime(mount);
  const Batch first = write_usual_batch(runtime.ingest(), 1);

  const ProcessResult filed = run_job(runtime);
  ASSERT_EQ(filed.exit_code, 0) << filed.out << filed.err;
  const nlohmann::json json = parse_json_output(filed);
  EXPECT_EQ(json["ok"], first.size());
  EXPECT_EQ(json["fail"], 0);
  expect_filed_once(runtime, first);
  std::filesystem::path project = json["project_root"].get<std::string>();
  const ProcessResult verified = run_cli(runtime.root, {"--cli", "--verify", project.string()});
  EXPECT_EQ(verified.exit_code, 0) << verified.out << verified.err;

  // The same names again. Retried when the minute turns and the batch lands in a project of its
  // own; every batch filed so far is on the drive.
  Batch filed_so_far = first;
  for (std::uint64_t seed = 2; seed < 5; ++seed) {
    const Batch again = write_usual_batch(runtime.ingest(), seed);
    filed_so_far.insert(again.begin(), again.end());
    const ProcessResult refiled = run_job(runtime);
    ASSERT_EQ(refiled.exit_code, 0) << refiled.out << refiled.err;
    const std::filesystem::path landed =
        parse_json_output(refiled)["project_root"].get<std::string>();
    if (landed != project) {
      project = landed;
      continue;
    }
    for (const auto& [category, name] :
         {std::pair{"_VIDEOS", "A001__DUP1.MOV"}, std::pair{"_FILES", "notes__DUP1.txt"},
          std::pair{"_AUDIO", "take 1__DUP1.wav"}}) {
      EXPECT_TRUE(std::filesystem::exists(project / category / name)) << category << "/" << name;
      EXPECT_TRUE(std::filesystem::exists(project / "__FILES_BACKUP" / name)) << name;
    }
    // Nothing was overwritten: every file of every batch is there once in
    // each place, under its own name or a "__DUP" one.
    const ProjectFiles files = project_files(runtime.processed());
    for (const auto* found : {&files.copies, &files.backups}) {
      const auto counts = count_originals(*found, filed_so_far);
      EXPECT_EQ(counts.size(), filed_so_far.size()) << "a file was overwritten";
    }
    break;
  }
}

// A point of filing a file where a job is killed (kill_at_call.cpp).
struct KillPoint {
  const char* call;
  const char* path;
  const char* when;
};

// A kill -9 at each point, then a rerun: every original is filed exactly once,
// and the rerun takes back what the killed job left (temporaries and empty
// reservations on file systems that need them).
inline void kill_mid_batch_then_rerun(const std::filesystem::path& mount,
                                      const std::vector<KillPoint>& points) {
  int round = 0;
  for (const KillPoint& point : points) {
    SCOPED_TRACE(std::string(point.call) + " " + point.when + " " + point.path);
    const DriveRuntime runtime(mount / std::to_string(round++));
    const Batch batch = write_distinct_batch(runtime.ingest(), 6, 64 * KiB, 256 * KiB);
    const ProcessResult killed = run_process(
        cli_command({"--cli", "--json"}),
        environment_with(runtime.root, {"LD_PRELOAD=" SORVANE_KILL_AT_CALL_PATH,
                                        std::string("SORVANE_TEST_KILL_CALL=") + point.call,
                                        std::string("SORVANE_TEST_KILL_PATH=") + point.path,
                                        std::string("SORVANE_TEST_KILL_WHEN=") + point.when}));
    ASSERT_EQ(killed.term_signal, SIGKILL) << "the kill did not land: " << killed.err;

    const ProcessResult rerun = run_job(runtime);
    EXPECT_EQ(rerun.exit_code, 0) << rerun.out << rerun.err;
    expect_filed_once(runtime, batch);
    EXPECT_EQ(std::filesystem::file_size(runtime.root / "system/job.staging"), 0u);
  }
}

// A file appended to just before its move fails (source_changed) and leaves no
// copy under a final name: its category copy is taken back, and it stays whole
// in 00_INGEST. A rerun files it once, beside the rest filed once.
inline void failed_file_leaves_no_copy(const std::filesystem::path& mount) {
  const DriveRuntime runtime(mount);
  write_distinct_batch(runtime.ingest(), 4, 16 * KiB, 64 * KiB);
  const ProcessResult failed = run_process(
      cli_command({"--cli", "--json"}),
      environment_with(runtime.root, {"LD_PRELOAD=" SORVANE_APPEND_AT_CALL_PATH,
                                      "SORVANE_TEST_APPEND_PATH=/__FILES_BACKUP/clip_101",
                                      "SORVANE_TEST_APPEND_BYTES= and more"}));
  EXPECT_EQ(failed.exit_code, 1) << failed.out << failed.err;
  const nlohmann::json json = parse_json_output(failed);
  EXPECT_EQ(json["fail"], 1);
  EXPECT_NE(read_file(json["job_log"].get<std::string>())
                .find("FAIL file=clip_101.mov err=source_changed"),
            std::string::npos);
  const std::vector<std::filesystem::path> left = regular_files_under(runtime.ingest());
  ASSERT_EQ(left.size(), 1u);
  for (const std::filesystem::path& file : regular_files_under(runtime.processed())) {
    EXPECT_EQ(file.filename().string().find("clip_101"), std::string::npos)
        << "a copy of the failed file is under a final name: " << file;
  }

  Batch batch;
  for (const std::filesystem::path& file : regular_files_under(runtime.ingest())) {
    batch.emplace(content_digest(file), file.filename().string());
  }
  for (const std::filesystem::path& file : project_files(runtime.processed()).backups) {
    batch.emplace(content_digest(file), file.filename().string());
  }
  const ProcessResult rerun = run_job(runtime);
  EXPECT_EQ(rerun.exit_code, 0) << rerun.out << rerun.err;
  expect_filed_once(runtime, batch);
}

}  // namespace sorvane::testing_support
