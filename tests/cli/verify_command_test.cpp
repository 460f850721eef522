/*
 * Runs the real command-line program as a child process against a small project folder and checks
 * what its verify mode prints and exits with. The fixture writes three files and records them as a
 * first generation; a test then spoils something, calls verify() and compares the exit status,
 * stdout or stderr, and often the history on disk. Runs are not independent of each other: a
 * verification that can write adds a generation of its own, so a later run in the same test is
 * judged against a longer history. Signals, a full output device and a terminal are set up from
 * outside the program, through its environment or its output streams.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli_runner.hpp"
#include "mhl/file_hash.hpp"
#include "mhl/generation_builder.hpp"
#include "mhl/history.hpp"
#include "preloaded_runtime.hpp"
#include "pseudo_terminal.hpp"
#include "support/file_contents.hpp"
#include "support/file_tree.hpp"
#include "support/temp_dir.hpp"

namespace sorvane::testing_support {
namespace {

// A project folder with three files and a first generation recording them.
class VerifyCommand : public ::testing::Test {
 protected:
  // Must stay above project, whose initializer uses it: members are built in the order they are
  // declared.
  TempDir root;
  std::filesystem::path project = root / "Acme_Spot_261215_1150";

  // Also called by hand to rebuild the project in the middle of a test, so it must work whenever
  // the project folder is absent.
  void SetUp() override {
    write_file(project / "_VIDEOS/A001.MOV", "frames");
    write_file(project / "_FILES/notes.txt", "notes");
    write_file(project / "__FILES_BACKUP/A001.MOV", "frames");
    record({"_VIDEOS/A001.MOV", "_FILES/notes.txt", "__FILES_BACKUP/A001.MOV"});
  }

  // Adds one generation holding the given files, which are paths relative to the project and must
  // already exist. Size, time and hash are taken from the disk at this moment, so a file has to be
  // spoiled after this call for a verification to notice.
  void record(const std::vector<std::filesystem::path>& files) {
    mhl::GenerationBuilder builder(mhl::Process::transfer, "v-test", std::time(nullptr));
    for (const auto& relative : files) {
      struct stat info {};
      ::stat((project / relative).c_str(), &info);
      // One format is asked for, so the first hash is the one wanted.
      builder.add_file(relative, static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec,
                       mhl::HashFormat::xxh64,
                       mhl::hash_file(project / relative, {mhl::HashFormat::xxh64}).front());
    }
    // The builder is given away here, so each call to record() starts a fresh one and leaves one
    // more generation in the chain.
    mhl::write_generation(project, std::move(builder));
  }

  // The extra arguments go after the project path, while prefix goes before the program itself, so
  // that another command can start it with the same arguments.
  ProcessResult verify(std::initializer_list<std::string> extra = {},
                       const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> args = {"--cli", "--verify", project.string()};
    args.insert(args.end(), extra);
    std::vector<std::string> argv = prefix;
    argv.push_back(SORVANE_CLI_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, child_environment({}));
  }

  // Takes the name from the chain on disk at the time of the call, so the chain must still be
  // there and hold an entry; at(0) throws on an empty one.
  std::filesystem::path first_generation() {
    return project / "ascmhl" / mhl::read_chain(project).at(0).file_name;
  }
};

TEST_F(VerifyCommand, EachFindingHasItsExitStatus) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    int status;
  };
  // The lambdas capture by reference and run later, once per case, on a project that has just been
  // rebuilt.
  const std::vector<Case> cases = {
      {"all match", [] {}, 0},
      {"a file missing", [&] { std::filesystem::remove(project / "_FILES/notes.txt"); }, 10},
      {"a hash differs", [&] { write_file(project / "_VIDEOS/A001.MOV", "frameS"); }, 11},
      {"a new file", [&] { write_file(project / "_FILES/new.txt", "n"); }, 21},
      {"a generation changed", [&] { write_file(first_generation(), "<hashlist/>"); }, 31},
      {"a generation missing", [&] { std::filesystem::remove(first_generation()); }, 33},
      {"no chain", [&] { std::filesystem::remove(project / "ascmhl/ascmhl_chain.xml"); }, 32},
      {"no history", [&] { std::filesystem::remove_all(project / "ascmhl"); }, 30},
  };
  for (const Case& c : cases) {
    // The previous case left its damage and perhaps a further generation behind. Without a fresh
    // tree, its finding could decide the status of the next case.
    std::filesystem::remove_all(project);
    SetUp();
    c.spoil();
    const ProcessResult result = verify();
    EXPECT_EQ(result.exit_code, c.status) << c.what << "\n" << result.out << result.err;
  }
}

TEST_F(VerifyCommand, TextAndJsonNameTheFailedMissingAndNewFiles) {
  // The new content is as long as the old, six bytes, so the size cannot give the change away and
  // the hash has to.
  write_file(project / "_VIDEOS/A001.MOV", "frameS");
  std::filesystem::remove(project / "_FILES/notes.txt");
  write_file(project / "_FILES/new.txt", "n");

  const ProcessResult text = verify();
  // All three findings are present at once, which alone would give 11, 10 and 21: the differing
  // hash decides the status.
  EXPECT_EQ(text.exit_code, 11);
  EXPECT_NE(text.out.find("FAILED _VIDEOS/A001.MOV expected=xxh64 "), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("MISSING _FILES/notes.txt\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("NEW _FILES/new.txt\n"), std::string::npos) << text.out;
  // SetUp recorded the first generation, so the one this run writes is numbered 0002, even though
  // the check failed.
  EXPECT_NE(text.out.find("generation: " + (project / "ascmhl/0002_").string()), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("result: 11 a hash differs\n"), std::string::npos) << text.out;

  // The same findings are expected again although the run before wrote a generation: that must not
  // make the new file a known one or the missing file forgotten.
  const ProcessResult json = verify({"--json"});
  const nlohmann::json parsed = parse_json_output(json);
  EXPECT_EQ(parsed["exit"], 11);
  EXPECT_EQ(parsed["failed"].at(0)["path"], "_VIDEOS/A001.MOV");
  EXPECT_EQ(parsed["missing"], nlohmann::json::array({"_FILES/notes.txt"}));
  EXPECT_EQ(parsed["new"], nlohmann::json::array({"_FILES/new.txt"}));
  // Of the three recorded files one is changed and one removed, which leaves the backup copy.
  EXPECT_EQ(parsed["verified"], 1);
  EXPECT_TRUE(parsed["generation"].get<std::string>().ends_with(".mhl"));
}

TEST_F(VerifyCommand, NamesThatAreNotUtf8OrHoldControlsVerifyBackToTheSameBytes) {
  const std::vector<std::filesystem::path> odd = {"_IMAGES/caf\xE9.jpg", "_FILES/50%.txt",
                                                  "_FILES/bell\x07.txt", "_FILES/%E9"};
  // Each file holds its own name, so contents differ and a name read back as another one would
  // show up as a wrong hash.
  for (const auto& name : odd) write_file(project / name, name.string());
  record(odd);
  const ProcessResult result = verify({"--json"});
  EXPECT_EQ(result.exit_code, 0) << result.out;
  // Three files from SetUp and the four odd ones, which are recorded in a second generation.
  EXPECT_EQ(parse_json_output(result)["verified"], 7);
  const std::string generation = parse_json_output(result)["generation"];
  const std::string xml = read_file(generation);
  EXPECT_NE(xml.find(">_IMAGES/caf%E9.jpg<"), std::string::npos) << xml;  // percent form
  EXPECT_NE(xml.find(">_FILES/%E9<"), std::string::npos) << xml;          // as it is
  EXPECT_NE(xml.find(">_FILES/50%.txt<"), std::string::npos) << xml;
}

TEST_F(VerifyCommand, NamesEachFolderThatChanged) {
  ASSERT_EQ(verify().exit_code, 0);  // its generation records the folders
  // An empty folder adds no file, so no file is new, missing or changed and the status 11 below
  // can come from the folders alone.
  std::filesystem::create_directory(project / "_FILES/later");
  const ProcessResult text = verify();
  EXPECT_EQ(text.exit_code, 11) << text.out;
  // A change in a folder also changes those above it, up to the project itself, which is named
  // ".".
  EXPECT_NE(text.out.find("FOLDER . content changed\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("FOLDER _FILES content changed\n"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("FOLDER _VIDEOS"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("result: 11 a hash differs\n"), std::string::npos) << text.out;

  std::filesystem::rename(project / "_FILES/later", project / "_FILES/sooner");
  const nlohmann::json json = parse_json_output(verify({"--json"}));
  // The whole array is compared, so the renamed folder must not appear under its new name. That
  // the old one counts as gone shows that the run before, though it ended with 11, recorded it.
  EXPECT_EQ(json["changed_folders"], nlohmann::json::parse(R"([{"path": ".", "change": "structure"},
                                      {"path": "_FILES", "change": "structure"},
                                      {"path": "_FILES/later", "change": "gone"}])"));
}

TEST_F(VerifyCommand, AResultThatCannotBeWrittenIsNotTakenForAMatch) {
  // With sh -c, the first argument after the script becomes $0, here the program, and the rest
  // become $@. The exec puts the program in the shell's place, so the status seen is its own.
  // Writes to /dev/full fail as on a full disk.
  const std::vector<std::string> to_full = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
  const ProcessResult matched = verify({}, to_full);
  EXPECT_EQ(matched.exit_code, 8);
  EXPECT_NE(matched.err.find("cannot write the result to stdout"), std::string::npos)
      << matched.err;
  write_file(project / "_VIDEOS/A001.MOV", "frameS");
  // The failed write turns a match into 8 but does not hide a finding: the differing hash still
  // gives 11.
  EXPECT_EQ(verify({}, to_full).exit_code, 11);
}

TEST_F(VerifyCommand, AReadOnlyFolderIsVerifiedAndSaysNoGenerationWasWritten) {
  // Lets other users pass through the temporary folder to the project without being able to list
  // it or write in it.
  std::filesystem::permissions(root.path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  const ProcessResult result = verify({}, UNPRIVILEGED);
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("verified: 3\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("generation not written: "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Permission denied"), std::string::npos) << result.out;
  // Still just the generation from SetUp.
  EXPECT_EQ(mhl::read_chain(project).size(), 1u);
}

TEST_F(VerifyCommand, UsageErrorsExitWithTwo) {
  write_file(root / "plain.txt", "x");
  // A plain file and a path that does not exist are refused alike.
  for (const std::string& target : {(root / "plain.txt").string(), (root / "nowhere").string()}) {
    const ProcessResult result =
        run_process(cli_command({"--cli", "--verify", target}), child_environment({}));
    EXPECT_EQ(result.exit_code, 2) << target;
    EXPECT_NE(result.err.find("is not a folder"), std::string::npos) << result.err;
  }
  // A dry run and a verification cannot be asked for together.
  const ProcessResult both = run_process(
      cli_command({"--cli", "--dry-run", "--verify", project.string()}), child_environment({}));
  EXPECT_EQ(both.exit_code, 2);
}

TEST_F(VerifyCommand, DrawsAProgressLineOnATerminal) {
  // Declared before the child so that it outlives it.
  PseudoTerminal terminal;
  ChildProcess child(cli_command({"--cli", "--verify", project.string()}), child_environment({}),
                     terminal.slave_path(), terminal.slave_path());
  // The order matters: collected() joins the reader thread, which finishes when the last writer
  // has closed the terminal.
  const ProcessResult result = child.wait();
  const std::string drawn = terminal.collected();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(drawn.find("3/3 files"), std::string::npos) << drawn;
}

// A signal in the middle of the reading (at the 20th read of 300 files) stops the
// check: exit 130, how far it got on stderr, and the history as it was.
TEST_F(VerifyCommand, ASignalStopsTheCheckWith130AndAddsNothingToTheHistory) {
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < 300; ++i) {
    const std::filesystem::path file = "_IMAGES/f" + std::to_string(i) + ".dpx";
    write_file(project / file, std::string(300 * 1024, static_cast<char>('a' + i % 26)));
    files.push_back(file);
  }
  record(files);
  // Taken after record(), so it includes both generations made so far.
  const std::vector<std::filesystem::path> before = regular_files_under(project / "ascmhl");
  const std::string chain_before = read_file(project / "ascmhl/ascmhl_chain.xml");

  // Both signals must give 130, although by the shell's convention of 128 plus the number SIGTERM
  // would be 143.
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    // The preloaded library counts reads within one process, so the count starts again for each
    // child.
    std::vector<std::string> env = environment_with(
        root.path(), {"LD_PRELOAD=" SORVANE_SIGNAL_AT_READ_PATH, "SORVANE_TEST_SIGNAL_AT_READ=20",
                      "SORVANE_TEST_SIGNAL=" + std::to_string(signal_number)});
    const ProcessResult stopped =
        run_process(cli_command({"--cli", "--verify", project.string()}), env);
    EXPECT_EQ(stopped.exit_code, 130) << stopped.out << stopped.err;
    EXPECT_NE(stopped.err.find("verify: stopped after "), std::string::npos) << stopped.err;
    // The 300 images and the three files from SetUp.
    EXPECT_NE(stopped.err.find(" of 303 files ("), std::string::npos) << stopped.err;
    // A check that had read everything before it stopped would not show that the signal
    // interrupted it.
    EXPECT_EQ(stopped.err.find("stopped after 303 of"), std::string::npos) << stopped.err;
    EXPECT_EQ(regular_files_under(project / "ascmhl"), before);
    EXPECT_EQ(read_file(project / "ascmhl/ascmhl_chain.xml"), chain_before);
  }
  EXPECT_EQ(verify().exit_code, 0);  // the history still verifies
}

// A project folder and its copy on a mirror, checked in one call: each one's
// outcome in the order given, and the first non-zero status as the exit status.
TEST_F(VerifyCommand, SeveralFoldersAreEachCheckedAndTheFirstNonZeroStatusIsTheExit) {
  const std::filesystem::path mirror = root / "mirror" / project.filename();
  std::filesystem::create_directories(mirror.parent_path());
  // The history is copied along, so the mirror is verified against its own chain and gets its own
  // new generations.
  std::filesystem::copy(project, mirror, std::filesystem::copy_options::recursive);
  write_file(mirror / "_VIDEOS/A001.MOV", "frameS");  // the mirror's copy went bad

  const auto run = [&](std::initializer_list<std::string> folders, bool json) {
    std::vector<std::string> argv = {SORVANE_CLI_PATH, "--cli", "--verify"};
    argv.insert(argv.end(), folders);
    if (json) argv.push_back("--json");
    return run_process(argv, child_environment({}));
  };
  const ProcessResult text = run({project.string(), mirror.string()}, false);
  EXPECT_EQ(text.exit_code, 11) << text.out << text.err;
  // The newline makes the match end with the full path.
  const std::size_t good = text.out.find("verify: " + project.string() + "\n");
  const std::size_t bad = text.out.find("verify: " + mirror.string() + "\n");
  ASSERT_NE(good, std::string::npos) << text.out;
  ASSERT_NE(bad, std::string::npos) << text.out;
  EXPECT_LT(good, bad);
  EXPECT_NE(text.out.find("result: 0 ", good), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("FAILED _VIDEOS/A001.MOV", bad), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("result: 11 ", bad), std::string::npos) << text.out;
  EXPECT_TRUE(
      text.out.ends_with("\nall folders: 11 (the first folder that does not match gives "
                         "the status)\n"))
      << text.out;

  // The first non-zero status in the order given, not the largest: a file
  // missing on the project folder (10) before the mirror's bad copy (11).
  std::filesystem::remove(project / "_FILES/notes.txt");
  const ProcessResult json = run({project.string(), mirror.string()}, true);
  EXPECT_EQ(json.exit_code, 10) << json.out << json.err;
  const nlohmann::json parsed = parse_json_output(json);
  EXPECT_EQ(parsed["exit"], 10);
  ASSERT_EQ(parsed["folders"].size(), 2u) << parsed;
  EXPECT_EQ(parsed["folders"][0]["project"], project.string());
  EXPECT_EQ(parsed["folders"][0]["exit"], 10);
  EXPECT_EQ(parsed["folders"][0]["missing"], nlohmann::json::array({"_FILES/notes.txt"}));
  EXPECT_EQ(parsed["folders"][1]["project"], mirror.string());
  EXPECT_EQ(parsed["folders"][1]["exit"], 11);
  // The same two folders in the opposite order: now the mirror's 11 comes first.
  EXPECT_EQ(run({mirror.string(), project.string()}, true).exit_code, 11);

  // One path that is no folder: a usage error, and no folder is checked.
  const std::size_t generations = mhl::read_chain(project).size();
  const ProcessResult usage = run({project.string(), (root / "nowhere").string()}, false);
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_NE(usage.err.find("nowhere is not a folder"), std::string::npos) << usage.err;
  // The first folder is a good one, so the empty output and the unchanged chain show that the
  // paths are checked before any verification starts.
  EXPECT_TRUE(usage.out.empty()) << usage.out;
  EXPECT_EQ(mhl::read_chain(project).size(), generations);
}

// One folder's output is as it has always been: no "all folders" line, and the
// report object itself.
TEST_F(VerifyCommand, OneFolderGivesItsOwnReportAlone) {
  const ProcessResult text = verify();
  // A search backwards from position 0 can match only at the very start, so this tests that
  // nothing is printed before the line.
  EXPECT_EQ(text.out.rfind("verify: " + project.string() + "\n", 0), 0u) << text.out;
  EXPECT_EQ(text.out.find("all folders"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\nresult: 0 "), std::string::npos) << text.out;
  const nlohmann::json json = parse_json_output(verify({"--json"}));
  EXPECT_FALSE(json.contains("folders"));
  EXPECT_EQ(json["project"], project.string());
}

}  // namespace
}  // namespace sorvane::testing_support
