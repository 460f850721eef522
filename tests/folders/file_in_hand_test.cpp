#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "folders/file_in_hand.hpp"
#include "folders/in_hand_record.hpp"
#include "folders/job.hpp"
#include "support/forked_child.hpp"
#include "support/job_runtime.hpp"
#include "support/temp_dir.hpp"

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using detail::decode_in_hand_record;
using detail::encode_in_hand_record;
using detail::FileInHand;
using detail::InHandRecord;
using testing_support::entry_names;
using testing_support::JobRuntime;
using testing_support::log_messages;
using testing_support::read_file;
using testing_support::result_of;
using Names = std::vector<std::string>;

InHandRecord sample_record(const std::string& name, bool with_backup) {
  InHandRecord record;
  record.source = "/srv/00_INGEST/" + name;
  record.source_state = {11, 12, 4096, {1714572202, 123456789}, {1714572203, 5}};
  record.copies = {{"/srv/10_PROCESSED/P/_VIDEOS/" + name, {21, 22, 4096, {1714572202, 7}, {}}}};
  if (with_backup) {
    record.copies.push_back({"/mnt/mirror/P/_VIDEOS/" + name, {31, 32, 4096, {1714572202, 7}, {}}});
    record.backup = {{"/srv/10_PROCESSED/P/__FILES_BACKUP/" + name, {21, 23, 4096, {9, 8}, {}}}};
  }
  return record;
}

void expect_same(const InHandRecord& a, const InHandRecord& b) {
  EXPECT_EQ(a.source, b.source);
  EXPECT_TRUE(same_state(a.source_state, b.source_state));
  ASSERT_EQ(a.copies.size(), b.copies.size());
  for (std::size_t i = 0; i < a.copies.size(); ++i) {
    EXPECT_EQ(a.copies[i].path, b.copies[i].path);
    EXPECT_TRUE(same_file(a.copies[i].state, b.copies[i].state));
    EXPECT_EQ(a.copies[i].state.size, b.copies[i].state.size);
    EXPECT_EQ(a.copies[i].state.modified.tv_nsec, b.copies[i].state.modified.tv_nsec);
  }
  ASSERT_EQ(a.backup.has_value(), b.backup.has_value());
  if (a.backup) {
    EXPECT_EQ(a.backup->path, b.backup->path);
    EXPECT_TRUE(same_file(a.backup->state, b.backup->state));
    EXPECT_EQ(a.backup->state.modified.tv_sec, b.backup->state.modified.tv_sec);
  }
}

// Names are bytes: a line feed, a colon and a byte that is no UTF-8 survive. A
// record written over a longer one is read up to its checksum; one torn by a
// write cut short (its start over the old one's end) or cut off is no record.
TEST(InHandRecord, ReadsBackWhatWasWrittenAndNothingTorn) {
  const InHandRecord longer = sample_record("a rather long name for a clip\n:\xff.mov", true);
  const InHandRecord shorter = sample_record("b.mov", false);
  const std::string old_bytes = encode_in_hand_record(longer);
  const std::string new_bytes = encode_in_hand_record(shorter);
  ASSERT_LT(new_bytes.size(), old_bytes.size());

  expect_same(decode_in_hand_record(old_bytes).value(), longer);
  expect_same(decode_in_hand_record(new_bytes + old_bytes.substr(new_bytes.size())).value(),
              shorter);
  const std::string torn = new_bytes.substr(0, 40) + old_bytes.substr(40);
  EXPECT_FALSE(decode_in_hand_record(torn));
  EXPECT_FALSE(decode_in_hand_record(old_bytes.substr(0, old_bytes.size() - 1)));
  EXPECT_FALSE(decode_in_hand_record(""));
}

// A job killed between a file's category copy and its move leaves a note naming
// the copy's inode. If that name holds another file by the next run, the file
// stays, even when it was given the freed inode (as ext4 does at once): only
// what the killed job made is ever taken back.
TEST(FileInHand, RerunNeverRemovesAFileTheKilledJobDidNotMake) {
  JobRuntime runtime;
  testing_support::write_file(runtime.ingest() / "take.mov", "original take");
  const int killed = testing_support::run_in_child([] {
    result_of(testing_support::run_with_hooks(
        testing_support::between_copy_and_move([](const fs::path&) { ::raise(SIGKILL); })));
    return 0;
  });
  ASSERT_EQ(killed, 128 + SIGKILL);
  const fs::path project = runtime.processed() / entry_names(runtime.processed()).at(0);
  ASSERT_EQ(entry_names(project / "_VIDEOS"), (Names{"take.mov"}));
  fs::remove(project / "_VIDEOS/take.mov");
  testing_support::write_file(project / "_VIDEOS/take.mov", "someone else's file");

  const JobResult rerun = result_of(run());

  EXPECT_EQ(rerun.ok, 1u);
  EXPECT_EQ(read_file(project / "_VIDEOS/take.mov"), "someone else's file");
  const fs::path rerun_project(rerun.project_root.value());
  const fs::path copy =
      rerun_project / "_VIDEOS" / (rerun_project == project ? "take__DUP1.mov" : "take.mov");
  EXPECT_EQ(read_file(copy), "original take");
  for (const std::string& line : log_messages(runtime.system_log())) {
    EXPECT_EQ(line.find("RECOVERED"), std::string::npos) << line;
  }
}

FileState state_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return file_state_of(status);
}

// The note as a killed job leaves it: the job's own end clears it.
std::string note_left_by(const fs::path& system_dir, const std::function<void(FileInHand&)>& job) {
  std::string left;
  {
    FileInHand in_hand(system_dir);
    job(in_hand);
    left = read_file(FileInHand::file_in(system_dir));
  }
  testing_support::write_file(FileInHand::file_in(system_dir), left);
  return left;
}

// A job has several files in hand at once, each in a place of the note: the
// rerun takes back the copies of every file still in 00_INGEST as it was copied,
// on every destination, one line each, and nothing of a file that was settled
// (moved into the backup) or whose place was noted again for a later file.
TEST(FileInHand, RerunTakesBackTheCopiesOfEveryFileInHand) {
  testing_support::TempDir dir;
  const fs::path system_dir = dir / "system";
  const fs::path ingest = dir / "00_INGEST";
  const fs::path videos = dir / "P/_VIDEOS";
  const fs::path backup = dir / "P/__FILES_BACKUP";
  const fs::path mirror_videos = dir / "M/P/_VIDEOS";
  for (const fs::path& folder : {system_dir, ingest, videos, backup, mirror_videos}) {
    fs::create_directories(folder);
  }
  const auto copied = [&](const std::string& name) {
    const fs::path source = testing_support::write_file(ingest / name, "bytes of " + name);
    const fs::path copy = testing_support::write_file(videos / name, "bytes of " + name);
    return Publishing{copy, state_of(copy), source, state_of(source)};
  };
  const auto mirrored = [&](const Publishing& copy) {
    const fs::path mirror_copy =
        testing_support::write_file(mirror_videos / copy.target.filename(), "mirror bytes");
    return Publishing{mirror_copy, state_of(mirror_copy), copy.source, copy.source_state};
  };
  const Publishing first = copied("a.mov");
  const Publishing settled = copied("b.mov");
  const Publishing last = copied("c.mov");
  const Publishing replaced = copied("d.mov");
  const Publishing later = copied("e.mov");
  const Publishing first_mirrored = mirrored(first);
  const Publishing replaced_mirrored = mirrored(replaced);
  note_left_by(system_dir, [&](FileInHand& in_hand) {
    in_hand.note_copy(0, 0)(first);
    in_hand.note_copy(0, 1)(first_mirrored);
    in_hand.note_copy(1, 0)(settled);
    in_hand.note_copy(FileInHand::PLACES - 1, 0)(last);
    in_hand.note_copy(2, 0)(replaced);
    in_hand.note_copy(2, 1)(replaced_mirrored);
    in_hand.note_copy(2, 0)(later);
  });
  fs::rename(ingest / "b.mov", backup / "b.mov");

  FileInHand rerun(system_dir);
  std::vector<std::string> lines = rerun.recover();

  std::ranges::sort(lines);
  EXPECT_EQ(lines, (Names{"RECOVERED file=a.mov project=P removed=_VIDEOS/a.mov,_VIDEOS/a.mov",
                          "RECOVERED file=c.mov project=P removed=_VIDEOS/c.mov",
                          "RECOVERED file=e.mov project=P removed=_VIDEOS/e.mov"}));
  EXPECT_EQ(entry_names(videos), (Names{"b.mov", "d.mov"}));
  EXPECT_EQ(entry_names(mirror_videos), (Names{"d.mov"})) << "d.mov's place was noted again";
  EXPECT_EQ(fs::file_size(FileInHand::file_in(system_dir)), 0u);
  EXPECT_TRUE(rerun.recover().empty());
}

// A note an earlier version left holds one record, at its start: it is read as
// the note's first place.
TEST(FileInHand, ReadsTheSingleRecordOfAnEarlierNote) {
  testing_support::TempDir dir;
  const fs::path system_dir = dir / "system";
  fs::create_directories(system_dir);
  fs::create_directories(dir / "P/_VIDEOS");
  const fs::path source = testing_support::write_file(dir / "a.mov", "take");
  const fs::path copy = testing_support::write_file(dir / "P/_VIDEOS/a.mov", "take");
  InHandRecord record{source, state_of(source), {{copy, state_of(copy)}}, std::nullopt};
  testing_support::write_file(FileInHand::file_in(system_dir), encode_in_hand_record(record));

  FileInHand rerun(system_dir);
  EXPECT_EQ(rerun.recover(), (Names{"RECOVERED file=a.mov project=P removed=_VIDEOS/a.mov"}));
  EXPECT_FALSE(fs::exists(copy));
}

}  // namespace
}  // namespace sorvane
