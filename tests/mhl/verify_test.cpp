/*
 * Records a small project as a transfer would, damages the files or the history, and checks what a
 * verification reports. A run has two halves: plan_verification reads the history and lists the
 * recorded files, then run_verification hashes them and, when it can, adds an in-place generation
 * to the history. That added generation is state which the next verify() of the same test reads,
 * so the order of changes and runs inside a test matters. Tests that need missing permissions do
 * their work through run_as_nobody and hand back a number, 0 for success.
 */
#include "mhl/verify.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <thread>

#include "mhl/hasher.hpp"
#include "mhl/history.hpp"
#include "mhl_fixture.hpp"
#include "support/file_tree.hpp"
#include "support/unprivileged.hpp"

namespace sorvane::mhl {
namespace {

using testing::read_file;
using testing::record_transfer;
using testing::write_file;
using testing_support::TempDir;

class Verification : public ::testing::Test {
 protected:
  TempDir root;
  std::filesystem::path project = root / "Acme_Spot_261215_1150";
  // A001.MOV is recorded twice with the same bytes, once as the backup, so two files still match
  // when either copy is spoilt.
  std::vector<std::filesystem::path> files = {"_VIDEOS/A001.MOV", "_FILES/notes.txt",
                                              "__FILES_BACKUP/A001.MOV"};

  void SetUp() override {
    write_file(project / "_VIDEOS/A001.MOV", "frames");
    write_file(project / "_FILES/notes.txt", "notes");
    write_file(project / "__FILES_BACKUP/A001.MOV", "frames");
    write_file(project / "Clips/.DS_Store", "finder");  // never recorded, never new
    // Gives the project its first generation; a test starts with a chain of one.
    record_transfer(project, files);
  }

  // Plans anew on each call, so it sees both the files as they are now and the generations earlier
  // runs have added.
  VerifyReport verify() { return run_verification(plan_verification(project), {"v-test", 0, {}}); }
};

TEST_F(Verification, AllMatchingRecordsAVerifiedInPlaceGeneration) {
  const VerifyReport report = verify();
  EXPECT_EQ(report.status, VerifyStatus::all_match);
  EXPECT_EQ(report.verified, 3u);
  ASSERT_TRUE(report.generation_written);
  EXPECT_EQ(report.generation_written->filename().string().substr(0, 5), "0002_");
  const Generation written = read_generation_xml(read_file(*report.generation_written));
  EXPECT_EQ(written.process.process, Process::in_place);
  ASSERT_EQ(written.hashes.size(), 3u);
  for (const HashEntry& entry : written.hashes) {
    EXPECT_EQ(entry.hashes.at(0).action, HashAction::verified) << entry.path;
  }
  EXPECT_EQ(read_chain(project).size(), 2u);
}

TEST_F(Verification, ProgressCountsFilesAndBytesOfTheRecordedFiles) {
  std::vector<VerifyProgress> seen;
  VerifyOptions options{"v-test", 0, [&](const VerifyProgress& now) { seen.push_back(now); }};
  run_verification(plan_verification(project), options);
  ASSERT_EQ(seen.size(), 4u);             // before the first file, then after each
  const std::uint64_t total = 6 + 5 + 6;  // "frames", "notes", "frames"
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Call i comes after i files, so the calls are in order with none left out.
    EXPECT_EQ(seen[i].files_done, i);
    EXPECT_EQ(seen[i].files_total, 3u);
    EXPECT_EQ(seen[i].bytes_total, total);
  }
  EXPECT_EQ(seen.front().bytes_done, 0u);
  EXPECT_EQ(seen.back().bytes_done, total);
}

// A stop asked for after the second file ends the check before the third: the
// report says how far it got, and the history is left as it was. One asked for
// before the start reads nothing.
TEST_F(Verification, AStoppedCheckSaysHowFarItGotAndAddsNothing) {
  write_file(project / "_FILES/new.txt", "never recorded");
  const std::string chain_before = read_file(project / "ascmhl/ascmhl_chain.xml");
  for (const std::size_t stop_after : {std::size_t{2}, std::size_t{0}}) {
    SCOPED_TRACE(stop_after);
    std::stop_source stop;
    // With 0 the stop is set before the run begins; with 2 the callback sets it, once the second
    // file is done.
    if (stop_after == 0) stop.request_stop();
    VerifyOptions options{"v-test", 0, [&](const VerifyProgress& now) {
                            if (now.files_done == stop_after) stop.request_stop();
                          }};
    const VerifyReport report =
        run_verification(plan_verification(project), options, stop.get_token());
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.files_done, stop_after);
    EXPECT_EQ(report.files_total, 3u);
    EXPECT_EQ(report.verified, stop_after);
    // Still the whole plan, 6 + 5 + 6 bytes, however few were read.
    EXPECT_EQ(report.bytes_total, 17u);
    EXPECT_FALSE(report.generation_written);
    EXPECT_EQ(read_chain(project).size(), 1u);
    EXPECT_EQ(read_file(project / "ascmhl/ascmhl_chain.xml"), chain_before);
  }
  // A stop ends only its own run; the next goes through to the end.
  EXPECT_FALSE(verify().stopped);
}

TEST_F(Verification, AChangedByteFailsAndKeepsFailingOnTheNextRun) {
  // Six bytes as before, so the size gives nothing away and only the hash tells.
  write_file(project / "_VIDEOS/A001.MOV", "frameS");
  // The second run finds the first run's failed entry as the newest in the history; the hash of
  // the changed bytes must not have become the one to match.
  for (int run = 0; run < 2; ++run) {
    const VerifyReport report = verify();
    EXPECT_EQ(report.status, VerifyStatus::hash_mismatch) << "run " << run;
    ASSERT_EQ(report.failed.size(), 1u);
    EXPECT_EQ(report.failed[0].path, "_VIDEOS/A001.MOV");
    EXPECT_EQ(report.verified, 2u);
    ASSERT_TRUE(report.generation_written);
    const Generation written = read_generation_xml(read_file(*report.generation_written));
    const auto failed = std::ranges::find(written.hashes, std::filesystem::path("_VIDEOS/A001.MOV"),
                                          &HashEntry::path);
    ASSERT_NE(failed, written.hashes.end());
    EXPECT_EQ(failed->hashes.at(0).action, HashAction::failed);
  }
}

TEST_F(Verification, FileProblemsRankHashThenNewThenMissing) {
  struct Step {
    const char* what;
    std::function<void()> change;
    VerifyStatus status;
  };
  // The changes pile up: the second step still has the missing file, the third both earlier
  // problems, so each status has to outrank those before it.
  const std::vector<Step> steps = {
      {"missing", [&] { std::filesystem::remove(project / "_FILES/notes.txt"); },
       VerifyStatus::files_missing},
      {"missing and new", [&] { write_file(project / "_FILES/extra.txt", "x"); },
       VerifyStatus::files_not_in_history},
      {"missing, new and changed", [&] { write_file(project / "_VIDEOS/A001.MOV", "other"); },
       VerifyStatus::hash_mismatch},
  };
  for (const Step& step : steps) {
    step.change();
    const VerifyReport report = verify();
    EXPECT_EQ(report.status, step.status) << step.what;
  }
  const VerifyReport report = verify();
  EXPECT_EQ(report.missing, (std::vector<std::filesystem::path>{"_FILES/notes.txt"}));
  // Earlier runs have met extra.txt already, yet it is still new: a verification does not take
  // unrecorded files into the history.
  EXPECT_EQ(report.new_files, (std::vector<std::filesystem::path>{"_FILES/extra.txt"}));
}

// Only a regular file at a recorded path is the recorded file: a link to the very
// bytes is not, and a FIFO is reported at once, never waited on.
TEST_F(Verification, ALinkAFifoOrAFolderAtARecordedPathIsMissing) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> put;
  };
  const std::vector<Case> cases = {
      {"link to the same bytes",
       [&](const std::filesystem::path& at) {
         std::filesystem::create_symlink(project / "__FILES_BACKUP/A001.MOV", at);
       }},
      {"FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
      {"folder", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }},
  };
  const std::filesystem::path clip = project / "_VIDEOS/A001.MOV";
  for (const Case& c : cases) {
    // Clears what the case before has put there. remove_all takes away a link itself, not its
    // target, so the backup copy survives the first case.
    std::filesystem::remove_all(clip);
    c.put(clip);
    const VerifyReport report = verify();
    EXPECT_EQ(report.status, VerifyStatus::files_missing) << c.what;
    EXPECT_EQ(report.missing, (std::vector<std::filesystem::path>{"_VIDEOS/A001.MOV"})) << c.what;
    EXPECT_EQ(report.verified, 2u) << c.what;
  }
}

// A file that is there but cannot be opened is not missing: it fails, with why.
TEST_F(Verification, AFileThatCannotBeOpenedFailsWithTheReason) {
  // Lets other users pass through the temporary folder to the project below it; this bit alone
  // does not let them list it.
  std::filesystem::permissions(root.path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  // No permission bits at all. Root could open the file regardless, hence the run as nobody.
  std::filesystem::permissions(project / "_FILES/notes.txt", std::filesystem::perms::none);
  const int outcome = testing_support::run_as_nobody([&] {
    const VerifyReport report = verify();
    // The reason stands in found, where a hash would otherwise be.
    return report.status == VerifyStatus::hash_mismatch && report.missing.empty() &&
                   report.failed.size() == 1 && report.failed[0].path == "_FILES/notes.txt" &&
                   report.failed[0].found.starts_with("open ") &&
                   report.failed[0].found.find("Permission denied") != std::string::npos
               ? 0
               : 1;
  });
  EXPECT_EQ(outcome, 0);
}

TEST_F(Verification, HistoryProblemsComeFirstAndAddNothing) {
  // A changed file as well, to show that a history problem outranks a hash mismatch.
  write_file(project / "_VIDEOS/A001.MOV", "changed too");
  const std::filesystem::path history = project / "ascmhl";
  const std::filesystem::path generation = history / read_chain(project).at(0).file_name;
  const std::string original = read_file(generation);

  // One more blank leaves the XML readable but changes the bytes that the chain's hash covers.
  write_file(generation, original + " ");
  EXPECT_EQ(verify().status, VerifyStatus::generation_mismatch);
  // From here each step removes one more layer: the generation, the chain that names it, then the
  // folder. Each status must win with the earlier damage still there.
  std::filesystem::remove(generation);
  EXPECT_EQ(verify().status, VerifyStatus::generation_missing);
  std::filesystem::remove(history / "ascmhl_chain.xml");
  EXPECT_EQ(verify().status, VerifyStatus::no_chain);
  std::filesystem::remove_all(history);
  EXPECT_EQ(verify().status, VerifyStatus::no_history);
  // Verifying must not create a history where there was none.
  EXPECT_FALSE(std::filesystem::exists(history));
}

// The generation files of a long history are read a few at once; they are still
// taken in the chain's order: the newest entry of a file counts, and the problems
// are named in that order.
TEST_F(Verification, ALongHistoryIsTakenInTheOrderOfItsChain) {
  // Six more transfers, each with another text for notes.txt: only the hash of version 7 fits the
  // file now on disk.
  for (int i = 2; i <= 7; ++i) {
    write_file(project / "_FILES/notes.txt", "notes, version " + std::to_string(i));
    record_transfer(project, {"_FILES/notes.txt"}, 1797335400 + i);
  }
  EXPECT_EQ(verify().status, VerifyStatus::all_match);

  const std::vector<ChainEntry> chain = read_chain(project);
  // One from SetUp, six from the loop and one from verify() above make 8; the indexes below go up
  // to 6.
  ASSERT_GE(chain.size(), 8u);
  const std::filesystem::path history = project / "ascmhl";
  std::filesystem::remove(history / chain[2].file_name);
  std::filesystem::remove(history / chain[6].file_name);
  write_file(history / chain[4].file_name, read_file(history / chain[4].file_name) + " ");
  write_file(history / chain[5].file_name, read_file(history / chain[5].file_name) + " ");
  const HistoryCheck check = plan_verification(project).history;
  EXPECT_EQ(check.missing_generations,
            (std::vector<std::string>{chain[2].file_name, chain[6].file_name}));
  EXPECT_EQ(check.c4_mismatches,
            (std::vector<std::string>{chain[4].file_name, chain[5].file_name}));
}

// Reading the history ahead and looking the files up are only helps: a process
// that may start no thread reads the same history on its own thread.
TEST_F(Verification, TheHistoryIsReadWhereNoThreadCanBeStarted) {
  record_transfer(project, {"_FILES/notes.txt"}, 1797335401);
  std::filesystem::permissions(root.path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  const int outcome = testing_support::run_as_nobody([&] {
    // Linux counts this limit per user and does not hold root to it, so the process has to run as
    // nobody first.
    const rlimit one_process{1, 1};  // this process itself: no thread more
    if (::setrlimit(RLIMIT_NPROC, &one_process) != 0) return 2;
    try {
      // A trial thread proves that the limit holds. join() is needed if it does start, as
      // destroying a joinable std::thread ends the program.
      std::thread refused([] {});
      refused.join();
      return 3;  // the limit did not hold: the test would prove nothing
    } catch (const std::system_error&) {
    }
    const VerificationPlan plan = plan_verification(project);
    // notes.txt is in both generations but counts once, hence 3 recorded files.
    return !plan.history.has_problems() && plan.history.generations.size() == 2 &&
                   plan.recorded.size() == 3
               ? 0
               : 1;
  });
  EXPECT_EQ(outcome, 0);
}

TEST_F(Verification, AGenerationWithAPathOutsideTheFolderIsNotTrusted) {
  Generation generation;
  generation.creator = {"2026-12-15T11:40:00+00:00", "h", "Sorvane", "v", std::nullopt};
  HashEntry entry;
  entry.path = "../outside.txt";
  entry.hashes.push_back({HashFormat::xxh64, "0000000000000000", HashAction::original, {}});
  generation.hashes.push_back(entry);
  // Goes through the normal writer, so the chain lists the generation and it is the path in it
  // that gets refused.
  write_next_generation(project, generation, 1797335401);
  const VerifyReport report = verify();
  EXPECT_EQ(report.status, VerifyStatus::generation_mismatch);
  EXPECT_FALSE(report.generation_written);
}

TEST_F(Verification, AReadOnlyFolderIsVerifiedWithoutAGeneration) {
  // uid 65534 reads the root-owned tree but cannot write into ascmhl/.
  std::filesystem::permissions(root.path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  const int outcome = testing_support::run_as_nobody([&] {
    const VerifyReport report = verify();
    // The refused write shows up in its own text; the status speaks only of the files.
    const bool refused =
        !report.generation_written &&
        report.generation_not_written.find("Permission denied") != std::string::npos;
    return report.status == VerifyStatus::all_match && report.verified == 3 && refused ? 0 : 1;
  });
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(read_chain(project).size(), 1u);
}

// Files of many sizes (some longer than a read buffer, next to short ones), read
// on threads of their own: the few changed and missing among them are reported in
// the order of their paths with the right hashes, the same on every run.
TEST(VerificationOfManyFiles, ProblemsAreReportedInPathOrderWhateverThreadReadEachFile) {
  TempDir root;
  const std::filesystem::path project = root / "Acme_Frames_261215_1150";
  const char* folders[] = {"_IMAGES", "__FILES_BACKUP", "_FILES/sub"};
  std::vector<std::filesystem::path> files;
  std::map<std::filesystem::path, std::string> bytes;
  for (std::size_t i = 0; i < 240; ++i) {
    const std::filesystem::path file =
        std::filesystem::path(folders[i % 3]) / ("f" + std::to_string(i) + ".dat");
    // Each 20th file is 1 MiB plus i bytes, the rest stay below 5000: f7 has 7 * 37 = 259. None is
    // empty, as i * 37 is a multiple of 5000 only at i = 0, which is a large one.
    const std::size_t size = i % 20 == 0 ? (1 << 20) + i : i * 37 % 5000;
    bytes[file] = testing_support::random_bytes(size, static_cast<unsigned>(i));
    write_file(project / file, bytes[file]);
    files.push_back(file);
  }
  record_transfer(project, files);
  // Not in path order, with two large files (200 and 40) and two small ones.
  const std::vector<std::filesystem::path> changed = {files[200], files[7], files[101], files[40]};
  const std::vector<std::filesystem::path> missing = {files[150], files[3], files[64]};
  std::map<std::filesystem::path, std::string> found;
  for (const auto& file : changed) {
    std::string now = bytes[file];
    // Flips the lowest bit of the middle byte, so the size stays the same. It needs a file of at
    // least one byte, which the sizes above give.
    now[now.size() / 2] = static_cast<char>(now[now.size() / 2] ^ 1);
    write_file(project / file, now);
    found[file] = now;
  }
  for (const auto& file : missing) std::filesystem::remove(project / file);

  const auto sorted = [](std::vector<std::filesystem::path> paths) {
    std::ranges::sort(paths);
    return paths;
  };
  // Later runs also read the failed entries of the runs before; the expected hash must remain that
  // of the transfer's bytes.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const VerifyReport report = run_verification(plan_verification(project), {"v-test", 0, {}});
    EXPECT_EQ(report.status, VerifyStatus::hash_mismatch);
    // 240 files less 4 changed and 3 missing: 233.
    EXPECT_EQ(report.verified, files.size() - changed.size() - missing.size());
    EXPECT_EQ(report.missing, sorted(missing));
    ASSERT_EQ(report.failed.size(), changed.size());
    // As paths, "_FILES" comes before "__FILES_BACKUP" because 'F' is below '_', and numbers
    // compare as text: f101, f200, then f40, f7.
    const std::vector<std::filesystem::path> in_order = sorted(changed);
    for (std::size_t i = 0; i < in_order.size(); ++i) {
      const std::filesystem::path& file = in_order[i];
      EXPECT_EQ(report.failed[i].path, file);
      EXPECT_EQ(report.failed[i].expected,
                "xxh64 " + hash_bytes(HashFormat::xxh64, bytes[file]).hex());
      EXPECT_EQ(report.failed[i].found,
                "xxh64 " + hash_bytes(HashFormat::xxh64, found[file]).hex());
    }
  }
}

}  // namespace
}  // namespace sorvane::mhl
